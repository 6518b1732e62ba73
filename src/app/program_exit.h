#pragma once

// Ends the program with `status`: the event loop returns it and nothing is saved on the way.
void program_exit(int status);
