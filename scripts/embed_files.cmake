# Writes a C++ source holding the bytes of files, for the web page the binary
# serves. Run as: cmake -DOUTPUT=file.cpp -DASSET_DIR=dir -DASSETS="a;b" -P embed_files.cmake
set(body "")
set(table "")
set(index 0)
foreach(name ${ASSETS})
  file(READ ${ASSET_DIR}/${name} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "const unsigned char asset_${index}[] = {${bytes}0x00};\n")
  string(APPEND table "    page_asset{\"${name}\", std::string_view(reinterpret_cast<const char*>(asset_${index}), ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp
  "// Generated from src/web/assets by scripts/embed_files.cmake; do not edit.\n"
  "#include \"web/page_assets.h\"\n\n#include <array>\n\nnamespace {\n\n${body}\n"
  "const std::array<page_asset, ${index}> kAssets{\n${table}};\n\n}  // namespace\n\n"
  "std::span<const page_asset> page_assets() { return kAssets; }\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
