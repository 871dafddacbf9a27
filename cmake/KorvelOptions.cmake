# SPDX-License-Identifier: GPL-3.0-or-later
# Compile options shared by every target of the project, as one INTERFACE target.
add_library(korvel_options INTERFACE)
if(MSVC)
    # Visual Studio on Windows: sources are UTF-8, standard conformance as with GCC and Clang.
    target_compile_options(korvel_options INTERFACE /W4 /permissive- /utf-8 /Zc:__cplusplus)
    if(KORVEL_WERROR)
        target_compile_options(korvel_options INTERFACE /WX)
    endif()
else()
    target_compile_options(korvel_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                                    -Wold-style-cast -Wcast-align -Woverloaded-virtual)
    if(KORVEL_WERROR)
        target_compile_options(korvel_options INTERFACE -Werror)
    endif()
endif()

if(KORVEL_SANITIZE)
    # Applied to everything, dependencies built here included, so reports cover the whole program.
    add_compile_options(-fsanitize=${KORVEL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${KORVEL_SANITIZE})
endif()

if(KORVEL_FUZZ)
    # Coverage instrumentation everywhere; the fuzz targets link the fuzzer's own main.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
