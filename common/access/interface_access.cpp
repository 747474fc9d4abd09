/*
 * Hands SetInterfaceFactory a factory whose new_vek makes a new TVEKAccessInterface and whose
 * new_snmp makes a new TSNMPAccessInterface on each call.
 */
#include "common/access/interface_access.h"

#include <memory>

#include "common/access/snmp_access.h"
#include "common/access/vek_access_interface.h"
#include "common/interface/interface_factory.h"

namespace korvane {

void InstallInterfaceAccess() {
  InterfaceFactory factory;
  factory.new_vek = [] { return std::make_unique<TVEKAccessInterface>(); };
  factory.new_snmp = [] { return std::make_unique<TSNMPAccessInterface>(); };
  SetInterfaceFactory(std::move(factory));
}

}  // namespace korvane
