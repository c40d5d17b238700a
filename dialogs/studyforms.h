#pragma once
// Registers the learning-plan dialog, the search and the sentence history
// with the main window's commands.
void RegisterStudyForms();
