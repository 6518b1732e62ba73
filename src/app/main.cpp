/*
 * Hands the command line to run_orlune and returns its exit status.
 */
#include "app/startup.h"

int main(int argc, char **argv)
{
    return run_orlune(argc, argv);
}
