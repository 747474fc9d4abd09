#pragma once
// A small world for booking-thread tests: fresh global lists, a fixed
// clock, tuners on in-memory interfaces, presets, bookings whose run begins
// a few minutes from now, and the pushes that reached the out-queue.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fake_interface.h"
#include "support/take_in_of_own.h"
#include "model/booking.h"
#include "model/global_lists.h"
#include "model/preset.h"
#include "model/tuner.h"
#include "server/tcp_message.h"
#include "platform/clock.h"

namespace korvane::test {

class BookingFixture : public ::testing::Test {
 protected:
  static constexpr double kToday = 46000;  // a day in December 2025
  static constexpr double kMinute = 1.0 / 1440;

  void SetUp() override {
    CreateLists();
    OutQueue.TakeAll();
  }
  void TearDown() override {
    FreeLists();
    OutQueue.TakeAll();
  }

  template <typename Tuner>
  std::shared_ptr<Tuner> AddTuner(const std::string& id, std::shared_ptr<TComInterface> interface) {
    auto tuner = std::make_shared<Tuner>();
    tuner->SetText(TElement::kId, id);
    tuner->SetText(TElement::kName, "Studio " + id);
    tuner->SetInterface(std::move(interface));
    tuner->SetState(kTunerFree);
    Tuners.Add(tuner);
    return tuner;
  }
  std::shared_ptr<TFeroloTuner> AddFeroloTuner(const std::string& id, std::shared_ptr<TComInterface> interface) {
    return AddTuner<TFeroloTuner>(id, std::move(interface));
  }
  std::shared_ptr<TDorvexTuner> AddDorvexTuner(const std::string& id, std::shared_ptr<TComInterface> interface) {
    return AddTuner<TDorvexTuner>(id, std::move(interface));
  }

  std::shared_ptr<TFeroloPreset> AddFeroloPreset(const std::string& id, const std::string& name, int frequency,
                                                 int input = 2, int if_mpx = 1, int stereo = 25) {
    auto preset = std::make_shared<TFeroloPreset>();
    preset->SetText(TElement::kId, id);
    preset->SetText(TElement::kName, name);
    preset->SetValue(TFeroloPreset::kRfFrequency, frequency);
    preset->SetValue(TFeroloPreset::kRfInput, input);
    preset->SetValue(TFeroloPreset::kFilterIfMpx, if_mpx);
    preset->SetValue(TFeroloPreset::kFilterStereo, stereo);
    Presets.Add(preset);
    return preset;
  }
  std::shared_ptr<TDorvexPreset> AddDorvexPreset(const std::string& id, const std::string& name) {
    auto preset = std::make_shared<TDorvexPreset>();
    preset->SetText(TElement::kId, id);
    preset->SetText(TElement::kName, name);
    Presets.Add(preset);
    return preset;
  }

  // A run from `begin` minutes after now, `length` minutes long.
  BookingPtr AddBooking(const std::string& id, const std::string& tuner_id, const std::string& preset_id,
                        int begin = 1, int length = 60) {
    auto booking = std::make_shared<TBooking>();
    booking->SetText(TElement::kId, id);
    booking->SetLinkId(TBooking::kTunerId, tuner_id);
    booking->SetLinkId(TBooking::kPresetId, preset_id);
    booking->SetInt(TBooking::kStartDate, static_cast<int>(kToday));
    booking->SetInt(TBooking::kEndDate, static_cast<int>(kToday));
    booking->SetTime(TBooking::kStartTime, 0.5 + begin * kMinute);
    booking->SetTime(TBooking::kEndTime, 0.5 + (begin + length) * kMinute);
    Bookings.Add(booking);
    booking->ComputeNextRun();
    return booking;
  }

  // The pushes queued since the last call, as sent.
  static std::vector<std::string> Pushes() {
    std::vector<std::string> lines;
    for (const TTcpMessage& message : OutQueue.TakeAll()) lines.push_back(message.Text);
    return lines;
  }
  // Only the "Info" words of the pushes (with the state of the state pushes).
  static std::vector<std::string> PushKinds() {
    std::vector<std::string> kinds;
    for (const std::string& line : Pushes()) {
      const size_t begin = line.find("Info=") + 5;
      std::string kind = line.substr(begin, line.find('"', begin) - begin);
      const size_t state = line.find("\"State=");
      if (state != std::string::npos) kind += " " + line.substr(state + 7, line.find('"', state + 7) - state - 7);
      kinds.push_back(kind);
    }
    return kinds;
  }

  std::shared_ptr<FixedClock> clock_ = std::make_shared<FixedClock>(kToday + 0.5);
  ScopedClock scoped_clock_{clock_};

  // Where the booking actions of a test take in what they did to a tuner.
  TakeInOfOwn take_in_;
};

}  // namespace korvane::test
