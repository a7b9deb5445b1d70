// Writes one large generated input for bench/floor:
//   make_bench_inputs KIND MEGABYTES FILE
// KIND: tap:FAMILY, voc:FAMILY (FAMILY: rom, stt, 180, kettle, rainbird), pulses,
// image:data, image:direct, image:c64.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_inputs.h"
#include "support/run_program.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_bench_inputs KIND MEGABYTES FILE\n");
    return 2;
  }
  const std::string kind = argv[1];
  const size_t bytes = static_cast<size_t>(std::atof(argv[2]) * 1024 * 1024);
  const std::string what = kind.substr(kind.find(':') + 1);
  std::string out;
  if (kind.rfind("tap:", 0) == 0) out = CassetteTap(what, bytes);
  else if (kind.rfind("voc:", 0) == 0) out = CassetteVoc(what, bytes);
  else if (kind == "pulses") out = PulseTap(bytes);
  else if (kind.rfind("image:", 0) == 0) out = LargeImage(what, bytes);
  else {
    std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
    return 2;
  }
  WriteFileBytes(argv[3], out);
  return 0;
}
