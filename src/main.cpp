/*
 * Hands control to run(); main returns 0 once the window has closed.
 */
#include "host/run.hpp"

int main() { vorlint::run(); }
