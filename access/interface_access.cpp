/*
 * Fills a factory with two makers, one building bus access interfaces and one building SNMP access
 * interfaces, and hands it to the model.
 */
#include "access/interface_access.h"

#include <memory>

#include "access/snmp_access.h"
#include "access/vek_access_interface.h"
#include "model/interface_factory.h"

namespace korvane {

void InstallInterfaceAccess() {
  InterfaceFactory factory;
  factory.new_vek = [] { return std::make_unique<TVEKAccessInterface>(); };
  factory.new_snmp = [] { return std::make_unique<TSNMPAccessInterface>(); };
  SetInterfaceFactory(std::move(factory));
}

}  // namespace korvane
