#include "shell/run.hpp"

int main() {
  velto::run();
}
