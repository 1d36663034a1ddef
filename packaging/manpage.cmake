# A manual page made from a program's own --help, so that the two never disagree.
#   cmake -DPROGRAM=path -DNAME=qmx-cli -DSUMMARY="..." -DVERSION=x.y.z -DOUT=file
#         [-DSUBCOMMANDS=ON] -P manpage.cmake
# With SUBCOMMANDS, every command that `PROGRAM --help` lists gets a section of its own help.

function(run_help out)
  execute_process(COMMAND ${PROGRAM} ${ARGN} --help
    OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${ARGN} --help failed (${status}): ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Help text as a preformatted block of troff: backslashes, minus signs and a leading dot or
# apostrophe would otherwise be read as requests.
function(troff_block out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  set(${out} ".nf\n${text}\n.fi\n" PARENT_SCOPE)
endfunction()

string(TOUPPER "${NAME}" title)
string(REPLACE "-" "\\-" name_troff "${NAME}")
run_help(help)
troff_block(block "${help}")
set(page ".TH ${title} 1 \"\" \"qmx ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\n${name_troff} \\- ${SUMMARY}\n")
string(APPEND page ".SH DESCRIPTION\n${block}")

if(SUBCOMMANDS)
  string(APPEND page ".SH COMMANDS\n")
  string(REGEX MATCHALL "\n  [a-z]+ " listed "${help}")
  foreach(entry IN LISTS listed)
    string(STRIP "${entry}" command)
    run_help(command_help ${command})
    troff_block(command_block "${command_help}")
    string(APPEND page ".SS ${command}\n${command_block}")
  endforeach()
endif()

string(APPEND page ".SH FILES\n"
  "The settings live in \\fIconfig.ini\\fP beside the program when it can be written there, "
  "else in \\fI$XDG_CONFIG_HOME/qmx/config.ini\\fP (\\fI~/.config/qmx/config.ini\\fP); "
  "\\fBqmx\\-cli settings\\fP names the file it read.\n")
string(APPEND page ".SH SEE ALSO\n")
set(others qmx qmx-cli qmx-sim)
list(REMOVE_ITEM others ${NAME})
set(refs "")
foreach(other IN LISTS others)
  string(REPLACE "-" "\\-" other "${other}")
  list(APPEND refs "\\fB${other}\\fP(1)")
endforeach()
list(JOIN refs ", " refs)
string(APPEND page "${refs}\n")
file(WRITE "${OUT}" "${page}")
