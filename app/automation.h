#pragma once

// Replays a small script of learner actions, named by the environment
// variable LEXORIN_SCRIPT, once the main window is up. End-to-end tests use
// it to drive the real program. One command a line:
//   open <node key>     select a tree node and open it, as a click does
//   type <text>         type the text into the answer box, key by key
//   enter               press Enter in the answer box
//   wait <text>         wait (at most 60 s) for a trace line holding text
//   quit                leave the program
// Lines that are empty or start with "#" are skipped. Without the variable
// nothing happens.
void StartAutomationIfAsked();
