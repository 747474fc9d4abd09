/*
 * Holds the registered InterfaceFactory as a shared_ptr to const behind a mutex and builds VEK and
 * SNMP interfaces through it. It falls back to the plain address-only class when no factory, or no
 * function for that kind, is set. Creation by ComType word dispatches to the two New functions,
 * and the address overloads build the object first and then set its address fields.
 */
#include "model/interface_factory.h"

#include <mutex>

#include "model/model_error.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

std::mutex factory_mutex;
std::shared_ptr<const InterfaceFactory> factory;  // null: address-only classes

// Copies the shared_ptr under the lock, so a caller keeps the factory it got even if
// SetInterfaceFactory replaces it meanwhile. The factory's functions then run without the mutex
// held.
std::shared_ptr<const InterfaceFactory> CurrentFactory() {
  std::lock_guard guard(factory_mutex);
  return factory;
}

}  // namespace

void SetInterfaceFactory(InterfaceFactory new_factory) {
  // The shared object is built before the lock is taken, so the critical section is only the
  // pointer swap.
  auto shared = std::make_shared<const InterfaceFactory>(std::move(new_factory));
  std::lock_guard guard(factory_mutex);
  factory = std::move(shared);
}

std::unique_ptr<TVEKInterface> NewVEKInterface() {
  auto current = CurrentFactory();
  // A factory whose new_vek is empty still yields the address-only class for VEK.
  if (current && current->new_vek) return current->new_vek();
  return std::make_unique<TVEKInterface>();
}

std::unique_ptr<TVEKInterface> NewVEKInterface(int32_t com_port, int32_t address) {
  // The address is set after creation, so it overrides the defaults the factory's object came
  // with.
  auto result = NewVEKInterface();
  result->SetComPort(com_port);
  result->SetAddress(address);
  return result;
}

std::unique_ptr<TSNMPInterface> NewSNMPInterface() {
  auto current = CurrentFactory();
  if (current && current->new_snmp) return current->new_snmp();
  return std::make_unique<TSNMPInterface>();
}

std::unique_ptr<TSNMPInterface> NewSNMPInterface(std::string_view host, int32_t port,
                                                 std::string_view read_community,
                                                 std::string_view write_community) {
  auto result = NewSNMPInterface();
  result->SetText(TSNMPInterface::kHost, host);
  result->SetInteger(TSNMPInterface::kPort, port);
  result->SetText(TSNMPInterface::kReadCommunity, read_community);
  result->SetText(TSNMPInterface::kWriteCommunity, write_community);
  return result;
}

std::unique_ptr<TComInterface> TryCreateInterface(std::string_view com_type) {
  if (com_type == vocab::kComTypeVek) return NewVEKInterface();
  if (com_type == vocab::kComTypeSnmp) return NewSNMPInterface();
  return nullptr;
}

std::unique_ptr<TComInterface> CreateInterface(std::string_view com_type) {
  auto result = TryCreateInterface(com_type);
  // The comparison is exact, so a word in another case, such as "VEK" when the vocabulary word is
  // "vek", ends up here.
  if (!result) throw ModelError("Unknown ComType (" + std::string(com_type) + ")");
  return result;
}

}  // namespace korvane
