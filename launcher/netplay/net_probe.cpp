#include "launcher/netplay/net_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int g_net_started = 0;
int g_bind_loopback = 0;
int g_guest_first = 0;  // 0: kNetGuestPortFirst

// The one place that touches the sockets API: can an IPv4 UDP socket take
// this port right now? The socket never sends and lives only for the bind.
int platform_udp_try_bind(int port, int loopback_only) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr;
  std::memset(&addr, 0, sizeof(addr));
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(loopback_only ? INADDR_LOOPBACK : INADDR_ANY);
  int ok = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
  close(fd);
  return ok;
}

int port_in_range(long port) { return port >= 1 && port <= 65535; }

// The ':' that separates the port, or null when there is none. A bracketed
// IPv6 address ("[::1]") holds colons of its own: a colon inside the
// brackets is never the separator.
const char* port_separator(const char* text) {
  const char* colon = std::strrchr(text, ':');
  if (colon && text[0] == '[') {
    const char* close_bracket = std::strrchr(text, ']');
    if (close_bracket && colon < close_bracket) return nullptr;
  }
  return colon;
}

}  // namespace

int net_startup() {
  // POSIX sockets need no library start-up; the flag keeps the call cheap
  // and mirrors the one-time contract the callers rely on.
  if (!g_net_started) g_net_started = 1;
  return 1;
}

int udp_port_free(int port) {
  net_startup();
  if (!port_in_range(port)) return 0;  // htons would silently wrap it
  return platform_udp_try_bind(port, g_bind_loopback);
}

int udp_port_check(int port) {
  if (!port_in_range(port)) return 0;
  return udp_port_free(port);
}

int udp_port_find_free(int start, int count) {
  if (!port_in_range(start)) start = kNetDefaultPort;
  if (count <= 0) count = kNetScanWidth;
  for (long port = start; port < static_cast<long>(start) + count && port <= 65535; ++port) {
    if (udp_port_free(static_cast<int>(port))) return static_cast<int>(port);
  }
  return -1;
}

int udp_port_pick_guest(char* buffer, size_t size) {
  if (!buffer || size < 16) return -1;
  int port = udp_port_find_free(g_guest_first ? g_guest_first : kNetGuestPortFirst, kNetGuestPortCount);
  if (port < 0) return -1;
  char text[32];
  int n = std::snprintf(text, sizeof(text), "0.0.0.0:%d", port);
  if (n < 0 || static_cast<size_t>(n) >= size) return -1;
  std::memcpy(buffer, text, static_cast<size_t>(n) + 1);
  return 0;
}

int endpoint_port(const char* text) {
  if (!text || !*text) return kNetDefaultPort;
  const char* colon = port_separator(text);
  if (!colon || !colon[1]) return kNetDefaultPort;
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(colon + 1, &end, 10);
  if (end == colon + 1 || errno == ERANGE || !port_in_range(value)) return kNetDefaultPort;
  return static_cast<int>(value);
}

int endpoint_set_port(char* text, size_t size, int port) {
  if (!text || size < 4 || !port_in_range(port)) return -1;
  size_t len = strnlen(text, size);
  if (len == size) return -1;  // not a terminated text within its buffer
  const char* colon = port_separator(text);
  size_t addr_len = colon ? static_cast<size_t>(colon - text) : len;
  // A longer address would have to be cut, giving a different address
  // under the caller's name; refuse instead.
  if (addr_len > static_cast<size_t>(kNetEndpointAddressMax)) return -1;
  char address[kNetEndpointAddressMax + 1];
  if (addr_len == 0) {
    std::strcpy(address, "0.0.0.0");
  } else {
    std::memcpy(address, text, addr_len);
    address[addr_len] = '\0';
  }
  char result[kNetEndpointAddressMax + 1 + 8];
  int n = std::snprintf(result, sizeof(result), "%s:%d", address, port);
  if (n < 0 || static_cast<size_t>(n) >= size) return -1;
  std::memcpy(text, result, static_cast<size_t>(n) + 1);
  return 0;
}

int parse_port(const char* text) {
  if (!text || !*text) return 0;
  long value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    value = value * 10 + (*p - '0');
    if (value > 65535) return 0;
  }
  return value != 0;
}

void net_probe_test_bind_loopback(int on) { g_bind_loopback = on ? 1 : 0; }

void net_probe_test_guest_ports(int first) { g_guest_first = first; }
