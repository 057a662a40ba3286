// Local UDP port probe and endpoint texts for the netplay pages.
//
// The launcher opens no connections of its own: the only sockets it creates
// are short-lived UDP sockets that test whether a local port can be bound, so
// a lobby is never hosted, nor a guest port offered, on a port another
// program holds. Each probe is one create, bind and close; nothing is sent.
//
// An endpoint text is an address and a port joined by the LAST ':' of the
// text ("192.168.1.4:7777", "[fe80::1]:7000", "fe80::1:7000"); a colon
// inside the brackets of "[...]" is never taken for the separator, so
// "[::1]" is an address without a port.
// Everything here runs on the launcher's UI thread.
#pragma once
#include <cstddef>

constexpr int kNetDefaultPort = 7777;
constexpr int kNetGuestPortFirst = 7778;  // guest ports 7778..7809
constexpr int kNetGuestPortCount = 32;
constexpr int kNetScanWidth = 32;         // default width of a host's search
constexpr int kNetEndpointAddressMax = 63;

// Prepares the sockets layer once per process. Nothing needs starting on
// this platform; the flag stays set once it succeeded and is never cleared.
// 1 on success.
int net_startup();

// 1 when an IPv4 UDP socket can be bound to `port` on all local addresses
// (0.0.0.0) right now; the socket is closed at once. 0 for any failure (no
// socket, bind refused). No socket options are set, so a port another
// socket holds reads as taken.
int udp_port_free(int port);

// 0 for a port outside 1..65535, else udp_port_free.
int udp_port_check(int port);

// First free port of start, start+1, ...; a start outside 1..65535 becomes
// 7777 and a count of 0 or less becomes 32. Stops after `count` ports or
// after port 65535 and then returns -1.
int udp_port_find_free(int start, int count);

// Writes "0.0.0.0:%d" with the first free port of 7778..7809 into `buffer`.
// 0 on success; -1 (buffer untouched) when every port is taken, the buffer is
// null or smaller than 16 bytes, or the text does not fit.
int udp_port_pick_guest(char* buffer, size_t size);

// The number after the last ':' when it reads (decimal, leading blanks and a
// sign accepted as the C library's conversion does) as 1..65535; 7777 in
// every other case: null or empty text, no ':', nothing after it, 0, out of
// range, not a number.
int endpoint_port(const char* text);

// Rewrites `text` (a buffer of `size` bytes) in place as "%s:%d" from its
// address part and `port`. The address part is everything before the last
// ':', or the whole text when there is none; an empty one becomes "0.0.0.0".
// 0 on success; -1 with the text unchanged for a null text, a size below 4,
// a text not terminated within `size`, a port outside 1..65535, an address
// part longer than 63 characters, or a result that does not fit.
int endpoint_set_port(char* text, size_t size, int port);

// 1 when the text is non-empty, decimal digits only, never above 65535 while
// read digit by digit, and not 0. "7777" and "65535" pass; "", "0", "65536",
// "7777 " and "+7777" fail.
int parse_port(const char* text);

// Test hook: 1 makes the probe bind 127.0.0.1 instead of 0.0.0.0, so tests
// touch the loopback interface only; 0 restores the normal wildcard bind.
void net_probe_test_bind_loopback(int on);
// Test hook: guest ports are picked from `first` on instead of 7778 (0
// restores it), so a test that holds every guest port holds ports no test
// running beside it in another process picks.
void net_probe_test_guest_ports(int first);
