#include "app_delegate.h"
#include "kelmora_main.h"

// The one application object, alive for the whole process.
static AppDelegate s_application;

int main(int argc, char** argv)
{
    return kelmoraMain(argc, argv, s_application);
}
