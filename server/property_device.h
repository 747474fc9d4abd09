#pragma once
// The device operation behind each tuner property of the two tables in
// model/tuner_properties.h: the reads and writes of TFeroloDevice and
// TDorvexDevice, each with the failure rules of its accessor. The property
// commands and nothing else reach a tuner's properties through here.
#include <cstdint>
#include <memory>
#include <string>

#include "access/device.h"
#include "model/rds.h"
#include "model/tuner.h"
#include "model/tuner_properties.h"
#include "platform/item_list.h"

namespace korvane {

// One read or write: the device of the tuner's family, the request's items,
// the property's tuner preset or audio channel (0 for the live settings of
// a property of neither scope) and, for "rds", the RDS data the read brings
// up to date: a copy of the tuner's, which the request takes in afterwards.
struct PropertyCall {
  TBaseDevice& device;
  const ItemList& request;
  int32_t sub;
  TRds* rds = nullptr;
};

// The device of the family over `interface` (a device without interface
// answers every call with kErrNoAccess).
std::unique_ptr<TBaseDevice> CreatePropertyDevice(TunerFamily family, InterfacePtr interface);

// Reads the property: a single value into `value`, or a value list (RDS, a
// level pair) into `list` with `value` empty. The device code.
int ReadProperty(const TunerProperty& property, PropertyCall& call, std::string& value, ItemList& list);
// Writes `value` (the request's text) into a settable property; `written`
// is the value as the tuner holds it then (written_values.h). The device
// code.
int WriteProperty(const TunerProperty& property, PropertyCall& call, const std::string& value, std::string& written);

}  // namespace korvane
