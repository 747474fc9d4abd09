/*
 * Carries out one SNMP exchange per Get or Set. Exchange checks the IPv4 host, port and object id
 * before touching net-snmp, then opens a single-session handle, connects its socket to the agent,
 * builds the request PDU, waits for the answer and turns the matching binding into an SnmpValue.
 * One mutex guards the library-wide steps (setup, opening, PDU creation, closing), while the wait
 * runs outside it. Sessions and PDUs live in unique_ptr handles, so every early return frees them.
 */
#include "access/snmp_session.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/cp1252.h"
#include "platform/ipv4_address.h"

namespace korvane {
namespace {

// This build of net-snmp is not re-entrant: opening and closing sessions and
// creating PDUs (request ids) touch library-wide state and go one at a time.
// The exchange itself works on the session's own socket and runs unlocked,
// so a silent host never holds up requests to other hosts.
std::mutex& LibraryMutex() {
  // A function-local static is built on first use, so the mutex exists before any caller locks it.
  static std::mutex mutex;
  return mutex;
}

void InitLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::lock_guard lock(LibraryMutex());
    // With these flags net-snmp reads no configuration or persistent files, so only the settings
    // made in this file shape a session.
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    // Numeric object ids only: init_snmp (and with it every MIB) is never loaded.
    netsnmp_session unused;
    // The filled struct is thrown away; only the call's effect on the library matters.
    snmp_sess_init(&unused);
  });
}

struct SessionCloser {
  // Closing touches library-wide state, so it takes the same lock as opening.
  void operator()(void* session) const {
    std::lock_guard lock(LibraryMutex());
    snmp_sess_close(session);
  }
};
using SessionHandle = std::unique_ptr<void, SessionCloser>;

struct PduFreer {
  void operator()(netsnmp_pdu* pdu) const { snmp_free_pdu(pdu); }
};
using PduHandle = std::unique_ptr<netsnmp_pdu, PduFreer>;

// The settings only point into peer and community, which must stay alive through snmp_sess_open.
SessionHandle OpenSession(const std::string& peer, std::string& community, std::chrono::milliseconds timeout) {
  netsnmp_session settings;
  std::lock_guard lock(LibraryMutex());
  snmp_sess_init(&settings);
  settings.version = SNMP_VERSION_1;
  settings.peername = const_cast<char*>(peer.c_str());
  settings.community = reinterpret_cast<u_char*>(community.data());
  settings.community_len = community.size();
  // No retries, so a lost datagram ends in a time-out rather than a second send.
  settings.retries = 0;
  // net-snmp counts microseconds: 1000 ms gives 1000000, and 0 or a negative value is raised to 1
  // ms, giving 1000.
  settings.timeout = static_cast<long>(std::max<int64_t>(timeout.count(), 1) * 1000);
  // A null session (open failed) is turned into kFailed by Exchange.
  return SessionHandle(snmp_sess_open(&settings));
}

PduHandle BuildRequest(const std::vector<oid>& name, const SnmpValue* set_value) {
  std::lock_guard lock(LibraryMutex());
  PduHandle pdu(snmp_pdu_create(set_value ? SNMP_MSG_SET : SNMP_MSG_GET));
  // A null PDU goes back as it is; Exchange reports it as kFailed.
  if (!pdu) return pdu;
  if (!set_value) {
    // The binding of a GetRequest carries an empty OCTET STRING, as the
    // tuners' agents have always been sent.
    snmp_pdu_add_variable(pdu.get(), name.data(), name.size(), ASN_OCTET_STR, nullptr, 0);
  } else if (set_value->type == SnmpValue::Type::kOctetString) {
    // The bytes sent are Windows-1252, not the UTF-8 held in the value.
    std::string bytes = Utf8ToCp1252(set_value->text);
    snmp_pdu_add_variable(pdu.get(), name.data(), name.size(), ASN_OCTET_STR, bytes.data(), bytes.size());
  } else {
    // The number keeps its low 32 bits as a signed value (4294967295 becomes -1) and is handed
    // over as a long, as net-snmp expects for ASN_INTEGER.
    long number = static_cast<long>(static_cast<int32_t>(set_value->number));
    snmp_pdu_add_variable(pdu.get(), name.data(), name.size(), ASN_INTEGER, &number, sizeof number);
  }
  return pdu;
}

// net-snmp sends from an unconnected socket and matches answers by request id
// only. Connecting the socket to the agent makes the kernel drop datagrams
// from anywhere else, so a stray one can neither end nor spoil the wait.
void ConnectToAgent(void* session, const IPv4Octets& address, int port) {
  netsnmp_transport* transport = snmp_sess_transport(session);
  // Without a socket the connect is skipped, and FromPeer's check of the sender is all that
  // remains.
  if (!transport || transport->sock < 0) return;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr.s_addr = htonl(IPv4ToHostOrder(address));
  // A failed connect leaves the socket unconnected; FromPeer still compares the sender.
  peer.sin_port = htons(static_cast<uint16_t>(port));
  (void)::connect(transport->sock, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
}

// Checked once more on the answer, where the transport tells the sender.
bool FromPeer(const netsnmp_pdu& response, const IPv4Octets& address, int port) {
  // Transport data too short to be an address pair cannot be read as one.
  if (!response.transport_data || response.transport_data_length < static_cast<int>(sizeof(netsnmp_addr_pair))) {
    return true;  // the transport does not tell; the request id has matched
  }
  const auto* pair = static_cast<const netsnmp_addr_pair*>(response.transport_data);
  const sockaddr_in& from = pair->remote_addr.sin;
  return from.sin_family == AF_INET && ntohl(from.sin_addr.s_addr) == IPv4ToHostOrder(address) &&
         ntohs(from.sin_port) == port;
}

SnmpValue ValueOf(const netsnmp_variable_list& binding) {
  SnmpValue value;
  switch (binding.type) {
    case ASN_INTEGER:
      value.type = SnmpValue::Type::kInteger;
      // A missing integer pointer reads as 0.
      value.number = binding.val.integer ? static_cast<int32_t>(*binding.val.integer) : 0;
      break;
    case ASN_OCTET_STR:
      value.type = SnmpValue::Type::kOctetString;
      if (binding.val.string) {
        // val_len bytes are taken (the buffer need not end in a NUL) and converted from
        // Windows-1252 to UTF-8.
        value.text = Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(binding.val.string), binding.val_len));
      }
      break;
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS:
      value.type = SnmpValue::Type::kUnsigned;
      // The unsigned cast keeps a counter of 0xFFFFFFFF as 4294967295 rather than -1.
      value.number = binding.val.integer ? static_cast<uint32_t>(*binding.val.integer) : 0;
      break;
    default:
      // kOther has no text form, so TextForm gives nullopt for it.
      value.type = SnmpValue::Type::kOther;
      break;
  }
  return value;
}

std::optional<SnmpValue> ValueFor(const netsnmp_pdu& response, const std::vector<oid>& name) {
  // The first binding whose id equals the requested one exactly wins; without one the result holds
  // no value.
  for (const netsnmp_variable_list* binding = response.variables; binding; binding = binding->next_variable) {
    if (snmp_oid_compare(binding->name, binding->name_length, name.data(), name.size()) == 0) {
      return ValueOf(*binding);
    }
  }
  return std::nullopt;
}

// A failure carries error status 0 and no value.
SnmpResult Failure(SnmpStatus status) { return {status, 0, std::nullopt}; }

}  // namespace

std::optional<std::string> SnmpValue::TextForm() const {
  switch (type) {
    case Type::kInteger:
    // Negative integers get a leading minus.
    case Type::kUnsigned: return std::to_string(number);
    case Type::kOctetString: return text;
    case Type::kOther: break;
  }
  return std::nullopt;
}

SnmpSession::SnmpSession(std::string host, int port, std::chrono::milliseconds timeout)
    : host_(std::move(host)), port_(port), timeout_(timeout) {}

SnmpResult SnmpSession::Get(std::string_view community, std::string_view oid) const {
  return Exchange(community, oid, nullptr);
}

SnmpResult SnmpSession::Set(std::string_view community, std::string_view oid, const SnmpValue& value) const {
  return Exchange(community, oid, &value);
}

SnmpResult SnmpSession::Exchange(std::string_view community, std::string_view oid_text,
                                 const SnmpValue* set_value) const {
  auto address = ParseIPv4(host_);
  // Bad input returns before the library is touched, so nothing is sent.
  if (!address || port_ < 1 || port_ > 65535) return Failure(SnmpStatus::kBadAddress);
  auto sub_ids = ParseOid(oid_text);
  if (!sub_ids) return Failure(SnmpStatus::kBadOid);
  // The parsed sub-ids are copied into net-snmp's own oid type.
  std::vector<oid> name(sub_ids->begin(), sub_ids->end());

  InitLibraryOnce();
  // The peer is built from the reformatted address with a fixed "udp:" prefix, so no other
  // transport can be chosen.
  std::string peer = "udp:" + FormatIPv4(*address) + ":" + std::to_string(port_);
  std::string wire_community = Utf8ToCp1252(community);
  SessionHandle session = OpenSession(peer, wire_community, timeout_);
  if (!session) return Failure(SnmpStatus::kFailed);
  // The socket is connected before the request goes out, so a stray datagram cannot take its place
  // as the answer.
  ConnectToAgent(session.get(), *address, port_);
  PduHandle request = BuildRequest(name, set_value);
  if (!request) return Failure(SnmpStatus::kFailed);

  netsnmp_pdu* raw_response = nullptr;
  // Ownership of the request passes to net-snmp, hence release.
  int status = snmp_sess_synch_response(session.get(), request.release(), &raw_response);
  // The response is wrapped at once, so every return below frees it.
  PduHandle response(raw_response);
  if (status == STAT_TIMEOUT) return Failure(SnmpStatus::kTimeout);
  if (status != STAT_SUCCESS || !response) return Failure(SnmpStatus::kFailed);
  // Only a Response PDU from the addressed agent counts.
  if (response->command != SNMP_MSG_RESPONSE || !FromPeer(*response, *address, port_)) {
    return Failure(SnmpStatus::kFailed);
  }
  if (response->errstat != SNMP_ERR_NOERROR) return {SnmpStatus::kAgentError, response->errstat, std::nullopt};
  // kOk may still come without a value when the agent answered for other ids.
  return {SnmpStatus::kOk, 0, ValueFor(*response, name)};
}

std::optional<std::vector<uint32_t>> SnmpSession::ParseOid(std::string_view text) {
  // Only one leading dot is dropped: "..1.3" leaves an empty first part and fails.
  if (!text.empty() && text.front() == '.') text.remove_prefix(1);
  std::vector<uint32_t> sub_ids;
  size_t pos = 0;
  while (true) {
    size_t end = text.find('.', pos);
    std::string_view part = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // At most 10 digits keeps the running value far from uint64 overflow; an empty part ("1..3",
    // or "") is refused.
    if (part.empty() || part.size() > 10) return std::nullopt;
    uint64_t value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    // "4294967296" has 10 digits but is above 2^32 - 1 and is refused.
    if (value > 0xFFFFFFFFull) return std::nullopt;
    sub_ids.push_back(static_cast<uint32_t>(value));
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  if (sub_ids.size() < 2 || sub_ids.size() > 128) return std::nullopt;
  return sub_ids;
}

const char* SnmpStatusText(SnmpStatus status) {
  switch (status) {
    case SnmpStatus::kOk: return "ok";
    case SnmpStatus::kBadAddress: return "host is no dotted-decimal IPv4 address or port out of range";
    case SnmpStatus::kBadOid: return "malformed object id";
    case SnmpStatus::kTimeout: return "no answer in time";
    case SnmpStatus::kAgentError: return "agent answered with an error status";
    case SnmpStatus::kFailed: return "SNMP exchange failed";
  }
  // Reached only for a value outside the enumerators.
  return "unknown";
}

}  // namespace korvane
