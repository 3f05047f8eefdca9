#include "Corvella/shell/AppLaunchServices.h"
#include "Corvella/shell/CorvellaLauncher.h"

int main(int argc, char** argv) {
    return corvella::CorvellaLauncher::main(argc, argv, &corvella::AppLaunchServices::make);
}
