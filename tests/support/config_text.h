#pragma once
// beast.cfg texts shared by the tests.

#include <string>

namespace support {

// Every mandatory key set, the upload keys present but empty (no uploads).
inline const std::string kMinimalConfig =
    "home_lat = 52.1234\n"
    "home_lon = 21.5678\n"
    "baudrate = 115200\n"
    "tarvo_name =\n"
    "tarvo_login =\n"
    "tarvo_password =\n";

}  // namespace support
