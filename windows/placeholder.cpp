// Replaced by the windows of the program.
