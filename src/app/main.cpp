#include "app/validate_tool.h"

int main(int argc, char** argv) {
  tarvik::prepareProcess();
  return tarvik::runTarvikValidate(argc, argv, std::nullopt);
}
