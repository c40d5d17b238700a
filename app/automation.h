#pragma once

// Replays a small script of learner actions, named by the environment
// variable LEXORIN_SCRIPT, once the main window is up. End-to-end tests use
// it to drive the real program. One command a line:
//   open <node key>     select a tree node and open it, as a click does
//   type <text>         type the text into the answer box, key by key
//   enter               press Enter in the answer box
//   wait <text>         wait (at most 60 s) for a trace line holding text
//   wait-file <path>    wait (at most 60 s) until a file of that path exists
//   course <code>       load that installed course, as the course list does
//   feedback <code> <sentence>
//                       open the feedback window for that error code and
//                       sentence; the script goes on while it is open
//   feedback-send [remark]
//                       write the remark (when given) into the window's
//                       description, then press its send button, whose
//                       checks answer as they answer a learner
//   quit                leave the program
// Lines that are empty or start with "#" are skipped. Without the variable
// nothing happens.
void StartAutomationIfAsked();
