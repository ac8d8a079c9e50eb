# SPDX-License-Identifier: GPL-3.0-or-later
# Writes quarvel-cli's manual page from the built program's own --help texts,
# so the page lists every command and option the program has:
#   cmake -DCLI=... -DHELP2MAN=... -DVERSION=... -DOUT=quarvel-cli.1.gz -P CliManPage.cmake
# help2man makes the page around them: every usage line as the synopsis, the
# overview as the description, each command's --help text as a section. The page is compressed as Debian wants it
# (gzip -9n: no name or time stamp inside).

function(run_cli out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QUARVEL_LANG=en ${CLI} ${ARGN}
                  OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CLI} ${ARGN} failed (${status})")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Plain text kept line for line in the page.
function(as_roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} ".nf\n${text}.fi\n" PARENT_SCOPE)
endfunction()

# The first paragraph of a help text and the rest.
function(split_usage text usage rest)
  string(FIND "${text}" "\n\n" end)
  string(SUBSTRING "${text}" 0 ${end} first)
  math(EXPR end "${end} + 2")
  string(SUBSTRING "${text}" ${end} -1 others)
  string(REGEX REPLACE "^usage: " "" first "${first}")
  string(REPLACE "\n       quarvel-cli " "\nquarvel-cli " first "${first}")
  set(${usage} "${first}\n" PARENT_SCOPE)
  set(${rest} "${others}" PARENT_SCOPE)
endfunction()

run_cli(overview --help)
# The commands are the indented lines under "commands:" in the overview.
string(REGEX MATCH "\ncommands:\n(.*)" listed "${overview}")
string(REGEX MATCH "^[^\n]*\n(  [^\n]*\n)*" listed "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "(^|\n)  [a-z]+ " commands "${listed}")
list(REMOVE_DUPLICATES commands)

split_usage("${overview}" synopsis description)
# The overview ends with its environment and exit status blocks: sections
# of their own in the page.
function(cut text marker before after)
  string(FIND "${text}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "quarvel-cli --help has no '${marker}'")
  endif()
  string(SUBSTRING "${text}" 0 ${at} head)
  string(LENGTH "${marker}" skip)
  math(EXPR at "${at} + ${skip}")
  string(SUBSTRING "${text}" ${at} -1 tail)
  set(${before} "${head}\n" PARENT_SCOPE)
  set(${after} "${tail}" PARENT_SCOPE)
endfunction()
cut("${description}" "\nenvironment:\n" description rest)
cut("${rest}" "\nexit status:\n" environment exit_status)
string(REGEX REPLACE "\n+$" "\n" environment "${environment}")
as_roff("${environment}" environment)
as_roff("${exit_status}" exit_status)
set(sections "")
foreach(entry ${commands})
  string(STRIP "${entry}" command)
  run_cli(help ${command} --help)
  split_usage("${help}" usage text)
  string(APPEND synopsis "${usage}")
  as_roff("${text}" body)
  string(APPEND sections ".SS \"quarvel\\-cli ${command}\"\n${body}")
endforeach()
as_roff("${synopsis}" synopsis)
as_roff("${description}" description)
set(include "[SYNOPSIS]\n${synopsis}\n[=DESCRIPTION]\n${description}\n[COMMANDS]\n${sections}")
string(APPEND include "[ENVIRONMENT]\n${environment}\n[EXIT STATUS]\n${exit_status}\n")
get_filename_component(dir "${OUT}" DIRECTORY)
string(REGEX REPLACE "\\.gz$" "" page "${OUT}")
file(WRITE "${page}.h2m" "${include}")

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QUARVEL_LANG=en
          ${HELP2MAN} --no-info --version-string=${VERSION} --include=${page}.h2m
          "--name=merge binary files into one flash image from a terminal" --output=${page} ${CLI}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed (${status})")
endif()
execute_process(COMMAND gzip -9nf ${page} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${page} failed")
endif()
