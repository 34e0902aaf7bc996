#include "base/config_options.h"

#include <array>

#include "base/log.h"

namespace {

constexpr option_def integer_option(const char* name, bool mandatory, std::int32_t min,
                                    std::int32_t max, const char* default_text,
                                    std::int32_t config_values::*target) {
  return {name, option_kind::integer, mandatory, min, max, default_text, target, nullptr};
}

constexpr option_def boolean_option(const char* name, const char* default_text,
                                    std::int32_t config_values::*target) {
  return {name, option_kind::boolean, false, 0, 1, default_text, target, nullptr};
}

constexpr option_def text_option(const char* name, option_kind kind, bool mandatory,
                                 std::int32_t min, std::int32_t max, const char* default_text,
                                 const char* config_values::*target) {
  return {name, kind, mandatory, min, max, default_text, nullptr, target};
}

// Longest accepted log file path, after resolution.
constexpr std::int32_t kMaxLogPath = 254;
// Ports below this are reserved for the system.
constexpr std::int32_t kMinPort = 1024;
constexpr std::int32_t kMaxPort = 65535;
// "255.255.255.255" has 15 characters; one more is tolerated.
constexpr std::int32_t kMaxUdpIpText = 16;
// The collection service's station names and credentials.
constexpr std::int32_t kMinStationName = 4;
constexpr std::int32_t kMaxStationName = 6;
constexpr std::int32_t kMinCredential = 4;
constexpr std::int32_t kMaxCredential = 10;
// Decimal degrees such as "1.234" up to "-123.1234567890".
constexpr std::int32_t kMinCoordinateText = 5;
constexpr std::int32_t kMaxCoordinateText = 15;
// Serial speeds the receivers support.
constexpr std::int32_t kMinBaudrate = 9600;
constexpr std::int32_t kMaxBaudrate = 4'000'000;
// The web page's port; 0, the default, leaves the HTTP server off.
constexpr std::int32_t kHttpPortOff = 0;
// The ports of the binary-record and AVR outputs; 0, the default, leaves each off.
constexpr std::int32_t kOutputPortOff = 0;
// The most repaired bits a frame shared on those outputs may hold: the repair
// corrects at most three.
constexpr std::int32_t kMostSharedRepairedBits = 3;
// Clients each TCP server holds at once (SBS-1, binary-record, AVR): every one
// holds a descriptor.
constexpr std::int32_t kMinClientLimit = 1;
constexpr std::int32_t kMaxClientLimit = 1000;
// Dotted IPv4 address texts: "0.0.0.0" to "255.255.255.255".
constexpr std::int32_t kMinIpText = 7;
constexpr std::int32_t kMaxIpText = 15;
// A tile server's URL template, such as "http://tiles.local/{z}/{x}/{y}.png".
constexpr std::int32_t kMaxUrlText = 254;
// The hosts the binary records are pushed to: room for eight long host names with
// their ports.
constexpr std::int32_t kMaxBeastConnectText = 2048;

// The public map tiles the page shows unless map_tiles names others.
constexpr char kDefaultMapTiles[] = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";

using option_kind::coordinate;
using option_kind::path;
using option_kind::string;

constexpr std::array kOptionTable{
    integer_option("log_level", true, log_level_number(log_level::fatal),
                   log_level_number(log_level::debug), "3", &config_values::log_level),
    text_option("log_name", path, false, 0, kMaxLogPath, "beast.log", &config_values::log_name),
    boolean_option("log_debug", "no", &config_values::log_debug),
    text_option("quv_udp_ip", string, false, 0, kMaxUdpIpText, nullptr, &config_values::quv_udp_ip),
    text_option("tarvo_name", string, false, kMinStationName, kMaxStationName, "",
                &config_values::tarvo_name),
    text_option("tarvo_login", string, false, kMinCredential, kMaxCredential, "",
                &config_values::tarvo_login),
    text_option("tarvo_password", string, false, kMinCredential, kMaxCredential, "",
                &config_values::tarvo_password),
    integer_option("quv_udp_port", false, kMinPort, kMaxPort, "9742", &config_values::quv_udp_port),
    text_option("adsb_log_name", path, false, 0, kMaxLogPath, nullptr,
                &config_values::adsb_log_name),
    boolean_option("sbs_out", "no", &config_values::sbs_out),
    integer_option("sbs_port", false, kMinPort, kMaxPort, "30003", &config_values::sbs_port),
    text_option("home_lat", coordinate, true, kMinCoordinateText, kMaxCoordinateText, nullptr,
                &config_values::home_lat),
    text_option("home_lon", coordinate, true, kMinCoordinateText, kMaxCoordinateText, nullptr,
                &config_values::home_lon),
    // Left out, it stays 0: a network feed has no line speed; start-up asks for it
    // when the receiver is a serial device.
    integer_option("baudrate", false, kMinBaudrate, kMaxBaudrate, nullptr,
                   &config_values::baudrate),
    text_option("stats_file", path, false, 0, kMaxLogPath, nullptr, &config_values::stats_file),
    integer_option("http_port", false, kHttpPortOff, kMaxPort, "0", &config_values::http_port),
    text_option("http_bind", string, false, kMinIpText, kMaxIpText, "0.0.0.0",
                &config_values::http_bind),
    text_option("map_tiles", string, false, 0, kMaxUrlText, kDefaultMapTiles,
                &config_values::map_tiles),
    integer_option("beast_port", false, kOutputPortOff, kMaxPort, "0", &config_values::beast_port),
    integer_option("beast_repaired_bits", false, 0, kMostSharedRepairedBits, "1",
                   &config_values::beast_repaired_bits),
    integer_option("raw_port", false, kOutputPortOff, kMaxPort, "0", &config_values::raw_port),
    integer_option("client_limit", false, kMinClientLimit, kMaxClientLimit, "64",
                   &config_values::client_limit),
    text_option("output_bind", string, false, kMinIpText, kMaxIpText, "0.0.0.0",
                &config_values::output_bind),
    text_option("json_dir", path, false, 0, kMaxLogPath, nullptr, &config_values::json_dir),
    text_option("beast_connect", string, false, 0, kMaxBeastConnectText, nullptr,
                &config_values::beast_connect),
};

}  // namespace

std::span<const option_def> option_table() { return kOptionTable; }
