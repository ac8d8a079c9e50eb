# SPDX-License-Identifier: GPL-3.0-or-later
# Writes a compiled message catalogue (.mo) as a C++ byte array:
#   cmake -DIN=en.mo -DOUT=english_catalogue_data.cpp -P EmbedCatalogue.cmake
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}" "// Made at build time from po/en.po by msgfmt: edit po/en.po instead.\n"
                    "#include \"language/english_catalogue.h\"\n\n"
                    "namespace quarvel {\n\n"
                    "const unsigned char kEnglishCatalogue[] = {\n${bytes}0};\n"
                    "const size_t kEnglishCatalogueSize = ${size};\n\n"
                    "}  // namespace quarvel\n")
