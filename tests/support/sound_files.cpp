/*
 * Makes sound files for tests in two ways: SoxWrite passes raw samples to sox through a temporary
 * file, while HandMadeWav lays out the header bytes itself, so its fields can contradict the data.
 */
#include "support/sound_files.h"

#include <cstdio>
#include <cstdlib>

#include "support/run_program.h"

bool HaveSox() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

bool SoxWrite(const std::vector<std::vector<uint8_t>>& channels, int rate, const std::string& path,
              const std::string& format) {
  if (channels.empty()) return false;
  std::string raw;
  // The first channel sets the frame count; a shorter later channel makes at() throw.
  for (size_t i = 0; i < channels[0].size(); ++i)
    for (const auto& c : channels) raw += static_cast<char>(c.at(i));
  const std::string raw_path = path + ".u8";
  WriteFileBytes(raw_path, raw);
  const std::string cmd = "sox -t raw -e unsigned-integer -b 8 -r " + std::to_string(rate) +
                          " -c " + std::to_string(channels.size()) + " '" + raw_path + "' " +
                          format + " '" + path + "' 2>/dev/null";
  const bool ok = std::system(cmd.c_str()) == 0;
  std::remove(raw_path.c_str());
  return ok;
}

std::vector<uint8_t> Inverted(const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> out;
  for (uint8_t v : samples) out.push_back(static_cast<uint8_t>(255 - v));
  return out;
}

std::string HandMadeWav(int channels, int rate, int format_tag, uint32_t data_len,
                        const std::string& data) {
  auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i));
    return s;
  };
  // With one byte per sample, a frame is as many bytes as there are channels.
  const std::string fmt = le(format_tag, 2) + le(channels, 2) + le(rate, 4) +
                          le(rate * channels, 4) + le(channels, 2) + le(8, 2);
  const std::string body = "WAVEfmt " + le(16, 4) + fmt + "data" + le(data_len, 4) + data;
  // The RIFF size follows the real bytes, not data_len: 10 data bytes give 36 + 10 = 46.
  return "RIFF" + le(static_cast<uint32_t>(body.size()), 4) + body;
}
