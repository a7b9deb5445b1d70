// The PC platform the card driver talks to: I/O ports, DOS memory below 1 MB that the DMA
// controller can reach, the interrupt vector table, and waiting for an interrupt handler.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Byte input and output on an I/O port. Ports no device answers read 0xFF.
uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);

// Allocates `paragraphs` x 16 bytes of conventional memory. On success stores the real-mode
// segment and a selector (kept for DosFree) and returns true; false when no block that large
// is free.
bool DosAllocate(uint16_t paragraphs, uint16_t* segment, uint16_t* selector);
// Returns the block of `selector` to DOS. Unknown selectors are ignored.
void DosFree(uint16_t selector);
// The program's pointer to conventional memory at a linear address below 1 MB, which is also
// the physical address the DMA controller uses. The pointer stays valid until PowerCycle.
uint8_t* LinearPointer(uint32_t linear);

// An interrupt service routine. It runs asynchronously to the main program.
using InterruptHandler = void (*)();

// While interrupts are disabled no handler runs. The two calls pair up and do not nest.
void DisableInterrupts();
void EnableInterrupts();
// The handler of vector `n` (0..255). Vectors nobody set hold a default handler that only
// acknowledges the master interrupt controller.
InterruptHandler GetInterruptVector(int n);
void SetInterruptVector(int n, InterruptHandler handler);

// Waits, without using up a processor, until `flag` may have changed from `seen`: the caller
// re-reads the flag and calls again while it needs to. Returns at the latest after about 50 ms
// so that the caller can look at the keyboard. With a sound sink that does not run in real
// time the card plays its next block here, so the wait takes no time.
void WaitWhileEqual(const std::atomic<int32_t>& flag, int32_t seen);

// The card's sound output beyond its ports. SoundOutputFile: the file the card's sound is
// written to (RLMAUDIO "file:PATH"), "" when it goes to a device or nowhere. OpenSoundOutput
// makes the output ready when playback starts: the file is created at the first call of a
// run, not when the card is detected (ends the run through Error when it cannot be created).
// CloseSoundOutput finishes it at the end of the run: the file gets its header sizes and is
// closed (ends the run through Error when it could not be written).
std::string SoundOutputFile();
void OpenSoundOutput();
void CloseSoundOutput();

// For tests: throws the emulated machine away (stopping the card, closing its sound sink and
// freeing all DOS memory). The next port access builds a fresh machine from the environment
// variables BLASTER (where the card sits) and RLMAUDIO (where its sound goes).
void PowerCycle();

// For tests: records every port access from now on, until TakePortLog.
struct PortAccess {
  uint16_t port;
  uint8_t value;
  bool write;
  bool operator==(const PortAccess&) const = default;
};
void StartPortLog();
// Returns the accesses recorded since StartPortLog and stops recording.
std::vector<PortAccess> TakePortLog();
