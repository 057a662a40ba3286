# Build helpers shared by every folder.

# tvx_subsystem(name dir lower...): a static library of every .cpp/.c/.S in
# dir (not recursive; app/main.cpp is the program's own and stays out),
# linked against the folders it may call ("lower", by subsystem name). Each
# library calls only the ones below it, so these edges give the link its
# order (tests/core/test_layering.cpp checks the symbols). A folder with no
# sources yet becomes an interface library.
function(tvx_subsystem name dir)
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c ${CMAKE_SOURCE_DIR}/${dir}/*.S)
  # The program's entry, and platform's part of the Dear ImGui layer, which
  # goes into tvx_imgui (platform itself does not link Dear ImGui).
  list(FILTER srcs EXCLUDE REGEX "/app/main\\.cpp$|/platform/imgui_[a-z_]*\\.cpp$")
  set(lower ${ARGN})
  list(TRANSFORM lower PREPEND tvx_)
  if(srcs)
    add_library(tvx_${name} STATIC ${srcs})
    target_link_libraries(tvx_${name} PUBLIC ${lower})
  else()
    add_library(tvx_${name} INTERFACE)
    target_link_libraries(tvx_${name} INTERFACE ${lower})
  endif()
endfunction()

# tvx_link(target libs...): links whether the folder is a static or an
# interface library yet.
function(tvx_link target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${target} INTERFACE ${ARGN})
  else()
    target_link_libraries(${target} PUBLIC ${ARGN})
  endif()
endfunction()

# Test programs are assembled at build time from tests/fixtures:
#   m68k/*.s   GNU assembler syntax for the 68000, linked at address 0
#   z80/*.asm  z80asm syntax
# Each becomes ${CMAKE_BINARY_DIR}/fixtures/<stem>.bin.
function(tvx_fixtures)
  set(outdir ${CMAKE_BINARY_DIR}/fixtures)
  file(MAKE_DIRECTORY ${outdir})
  set(outs)
  find_program(M68K_AS m68k-linux-gnu-as REQUIRED)
  find_program(M68K_LD m68k-linux-gnu-ld REQUIRED)
  find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy REQUIRED)
  find_program(Z80ASM z80asm REQUIRED)
  file(GLOB m68k_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fixtures/m68k/*.s)
  foreach(src ${m68k_srcs})
    get_filename_component(stem ${src} NAME_WE)
    add_custom_command(
      OUTPUT ${outdir}/${stem}.bin ${outdir}/${stem}.elf
      COMMAND ${M68K_AS} -m68000 -I ${CMAKE_SOURCE_DIR}/tests/fixtures/m68k -o ${outdir}/${stem}.o ${src}
      COMMAND ${M68K_LD} -Ttext=0 -e 0 --no-warn-rwx-segments -o ${outdir}/${stem}.elf ${outdir}/${stem}.o
      COMMAND ${M68K_OBJCOPY} -O binary ${outdir}/${stem}.elf ${outdir}/${stem}.bin
      DEPENDS ${src}
      COMMENT "Assembling 68000 fixture ${stem}")
    list(APPEND outs ${outdir}/${stem}.bin)
  endforeach()
  file(GLOB z80_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fixtures/z80/*.asm)
  foreach(src ${z80_srcs})
    get_filename_component(stem ${src} NAME_WE)
    add_custom_command(
      OUTPUT ${outdir}/${stem}.bin
      COMMAND ${Z80ASM} -I ${CMAKE_SOURCE_DIR}/tests/fixtures/z80 -o ${outdir}/${stem}.bin ${src}
      DEPENDS ${src}
      COMMENT "Assembling Z80 fixture ${stem}")
    list(APPEND outs ${outdir}/${stem}.bin)
  endforeach()
  add_custom_target(tvx_fixtures ALL DEPENDS ${outs})
endfunction()

# tvx_test_folder(folder [WINDOW_SUITES suite...] [SANITIZER_SLOW_SUITES suite...]):
# tests/<folder>/*.cpp become one GoogleTest program test_<folder>;
# tests/<folder>/progs/*.cpp become small helper programs that tests start as
# child processes; tests/<folder>/libs/*.cpp become shared libraries
# (<stem>.so) that tests open at run time.
#
# CTest runs each test case in a process of its own, and once more the whole
# program as shuffled_test_<folder> (label "shuffled"): every test in a random
# order, twice over, so a test that leans on what another left behind fails
# there. GoogleTest picks a new seed each run and prints it ("Randomizing
# tests' orders with a seed of N"; --gtest_random_seed=N replays it). Left out
# of it: the WINDOW_SUITES (the program or a probe run as a child in a window),
# which are slow and keep their state in the child, and in sanitizer builds
# the SANITIZER_SLOW_SUITES too (long runs of the translated game, many times
# slower there).
function(tvx_test_folder folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "WINDOW_SUITES;SANITIZER_SLOW_SUITES")
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(progdir ${CMAKE_BINARY_DIR}/tests/progs)
  file(GLOB progs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/progs/*.cpp)
  set(prog_targets)
  foreach(p ${progs})
    get_filename_component(stem ${p} NAME_WE)
    add_executable(${stem} ${p})
    target_link_libraries(${stem} PRIVATE tvx_all)
    set_target_properties(${stem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${progdir})
    list(APPEND prog_targets ${stem})
  endforeach()
  set(libdir ${CMAKE_BINARY_DIR}/tests/libs)
  file(GLOB libs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/libs/*.cpp)
  foreach(l ${libs})
    get_filename_component(stem ${l} NAME_WE)
    add_library(${stem} MODULE ${l})
    set_target_properties(${stem} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${libdir})
    list(APPEND prog_targets ${stem})
  endforeach()
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  add_executable(test_${folder} ${srcs} ${support})
  target_link_libraries(test_${folder} PRIVATE tvx_all GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(test_${folder} PRIVATE
    TVX_FIXTURE_DIR="${CMAKE_BINARY_DIR}/fixtures"
    TVX_TEST_PROGS_DIR="${progdir}"
    TVX_TEST_LIBS_DIR="${libdir}"
    TVX_PROGRAM_PATH="${CMAKE_BINARY_DIR}/tralvenox"
    TVX_LIBRARY_DIR="$<TARGET_FILE_DIR:tvx_common>"
    TVX_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    TVX_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}/tests")
  add_dependencies(test_${folder} tvx_fixtures tralvenox ${prog_targets})
  gtest_discover_tests(test_${folder} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 600)
  set(left_out ${arg_WINDOW_SUITES})
  if(TVX_SANITIZE)
    list(APPEND left_out ${arg_SANITIZER_SLOW_SUITES})
  endif()
  set(filter)
  if(left_out)
    list(TRANSFORM left_out APPEND ".*")
    list(JOIN left_out ":" filter)
    set(filter "--gtest_filter=-${filter}")
  endif()
  add_test(NAME shuffled_test_${folder} COMMAND test_${folder} --gtest_shuffle --gtest_repeat=2 ${filter})
  # Started first (COST) so that the longest of them does not end the whole
  # run late; the timeout is a hang guard for a sanitizer build on a loaded
  # machine.
  set_tests_properties(shuffled_test_${folder} PROPERTIES LABELS shuffled COST 10000 TIMEOUT 1800)
endfunction()

# bench/*.cpp: one Google Benchmark program each, bench_<stem>.
function(tvx_benchmarks)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  foreach(src ${srcs})
    get_filename_component(stem ${src} NAME_WE)
    add_executable(bench_${stem} ${src})
    target_link_libraries(bench_${stem} PRIVATE tvx_all benchmark::benchmark benchmark::benchmark_main)
    target_compile_definitions(bench_${stem} PRIVATE TVX_FIXTURE_DIR="${CMAKE_BINARY_DIR}/fixtures")
    set_target_properties(bench_${stem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    if(TARGET tvx_fixtures)
      add_dependencies(bench_${stem} tvx_fixtures)
    endif()
  endforeach()
endfunction()
