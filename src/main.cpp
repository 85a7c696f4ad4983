#include <cstdio>

int main() {
  std::printf("Orvikan %s\n", ORVIKAN_VERSION);
  return 0;
}
