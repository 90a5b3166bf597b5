#pragma once

namespace vorlint {

// Starts the application and returns only when its window has closed; every
// start-up failure ends the process with status 101.
void run();

}  // namespace vorlint
