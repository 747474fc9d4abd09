#pragma once
// Elements put straight into the client's lists, as the reload would make
// them from the server's replies: for tests of the views that need no
// server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/booking.h"
#include "model/global_lists.h"
#include "model/preset.h"
#include "model/tuner.h"

namespace korvane::test {

inline ElementPtr AddFeroloPreset(const std::string& id, const std::string& name, int frequency = 9000,
                                  int input = 1, int if_mpx = 1, const std::string& comment = "") {
  auto preset = std::make_shared<TFeroloPreset>();
  preset->SetText(TElement::kId, id);
  preset->SetText(TElement::kName, name);
  preset->SetText(TElement::kComment, comment);
  preset->SetValue(TFeroloPreset::kRfFrequency, frequency);
  preset->SetValue(TFeroloPreset::kRfInput, input);
  preset->SetValue(TFeroloPreset::kFilterIfMpx, if_mpx);
  Presets.Add(preset);
  return preset;
}

inline ElementPtr AddDorvexPreset(const std::string& id, const std::string& name) {
  auto preset = std::make_shared<TDorvexPreset>();
  preset->SetText(TElement::kId, id);
  preset->SetText(TElement::kName, name);
  Presets.Add(preset);
  return preset;
}

inline TunerPtr AddFeroloTuner(const std::string& id, const std::string& name) {
  TunerPtr tuner = CreateTuner("ferolo");
  tuner->SetText(TElement::kId, id);
  tuner->SetText(TElement::kName, name);
  Tuners.Add(tuner);
  return tuner;
}

// A booking from its property list ("Key=Value" texts over a once booking
// that is active).
inline BookingPtr AddBooking(const std::string& id, const std::vector<std::string>& items) {
  auto booking = std::make_shared<TBooking>();
  ItemList list{"Id=" + id, "Active=1", "IntervallType=0"};
  for (const std::string& item : items) {
    const size_t at = item.find('=');
    list.SetValue(item.substr(0, at), item.substr(at + 1));
  }
  EXPECT_EQ(booking->SetPropertyList(&list, true), 0) << id;
  Bookings.Add(booking);
  return booking;
}

}  // namespace korvane::test
