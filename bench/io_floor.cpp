// The I/O floor of a program run: reads IN with a plain buffered read and writes OUT_BYTES
// bytes to OUT with plain buffered writes, the least any converter must do. With --whole the
// input is read into one buffer of its size first, as the programs hold it.
//   io_floor [--whole] IN OUT OUT_BYTES
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shared/files/in_file.h"

int main(int argc, char** argv) {
  const bool whole = argc > 1 && std::string(argv[1]) == "--whole";
  if (whole) {
    --argc;
    ++argv;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: io_floor [--whole] IN OUT OUT_BYTES\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!in || !out) {
    std::perror("io_floor");
    return 1;
  }
  std::vector<unsigned char> buf(1 << 16);
  unsigned sum = 0;
  size_t n;
  if (whole) {
    std::fseek(in, 0, SEEK_END);
    std::vector<uint8_t> all;
    SizeInputBuffer(all, static_cast<size_t>(std::ftell(in)));
    std::fseek(in, 0, SEEK_SET);
    n = std::fread(all.data(), 1, all.size(), in);
    for (size_t i = 0; i < n; i += 4096) sum += all[i];
  }
  while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0)
    for (size_t i = 0; i < n; i += 4096) sum += buf[i];
  long long left = std::atoll(argv[3]);
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<unsigned char>(sum + i);
  while (left > 0) {
    size_t chunk = left < static_cast<long long>(buf.size()) ? static_cast<size_t>(left) : buf.size();
    if (std::fwrite(buf.data(), 1, chunk, out) != chunk) {
      std::perror("io_floor");
      return 1;
    }
    left -= static_cast<long long>(chunk);
  }
  std::fclose(in);
  return std::fclose(out) == 0 ? 0 : 1;
}
