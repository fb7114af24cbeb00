#pragma once

// Puts the debug log of this copy of the common library back as a program finds it when it starts: no
// indentation, the registry's folder not looked up yet, no failure shown, no folder or level set. For a
// process that starts the program's work anew (several runs of the program's work in one process).
void ResetDebugLogState();
