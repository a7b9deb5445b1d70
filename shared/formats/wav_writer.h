// The header of an 8-bit unsigned mono WAV file, the container of the suite's WAV output
// (rlmdeck and pulseout with "/wav", and the card's file capture).
#pragma once

#include <array>
#include <cstdint>

// Largest number of sample bytes a WAV file can hold: its RIFF size field (file size - 8)
// is 32 bits wide and the header takes 44 bytes.
inline constexpr uint64_t kMaxWavData = 0xFFFFFFFFull - 36;

// The 44-byte header of an 8-bit unsigned mono WAV file with `rate` samples per second and
// `data_len` sample bytes (data_len must not exceed kMaxWavData).
std::array<uint8_t, 44> WavHeader(uint32_t rate, uint32_t data_len);

// The same header for an output that cannot be gone back to (a pipe): its RIFF and data sizes
// are 0xFFFFFFFF, the placeholder of a stream whose length is not known, which players take
// as "read to the end".
std::array<uint8_t, 44> StreamingWavHeader(uint32_t rate);
