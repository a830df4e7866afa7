#include "run.hpp"

int main() {
  velto::run();
}
