/*
 * Drives a DMA sound card through port reads and writes, with its state in globals the calls
 * share. Detection fills the base port, interrupt line and DMA channel, and the later calls build
 * their port numbers, masks and vector from these, so it has to come first. A playback or
 * recording call unmasks the interrupt line, programs the DMA controller and then gives the DSP
 * its rate, length and start command. From then on SB_IntHandler reports finished blocks by
 * flipping SB_DMAComplete, which the main program watches.
 */
#include "shared/sb/sb.h"

#include <cstdio>
#include <cstdlib>
#include <string>

uint16_t SB_Base = 0;
uint16_t P_Read = 0;
uint16_t P_Write = 0;
uint16_t P_Data = 0;
uint8_t SB_Irq = 0;
uint8_t SB_Dma = 0;
uint16_t SB_sel = 0;
InterruptHandler SB_OldIrq = nullptr;
std::atomic<int32_t> SB_DMAComplete{0};

namespace {

constexpr uint16_t kResetOffset = 0x06;
constexpr uint8_t kDspReady = 0xAA;

constexpr uint16_t kDmaMask = 0x0A;
constexpr uint16_t kDmaMode = 0x0B;
constexpr uint16_t kDmaFlipFlop = 0x0C;
// Indexed by channel; the page ports do not follow channel order, so channel 1 uses 0x83.
constexpr uint16_t kDmaPage[4] = {0x87, 0x83, 0x81, 0x82};

constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;
constexpr uint8_t kEndOfInterrupt = 0x20;

// The status waits give up after this many reads, so that a card that stops answering cannot
// hang the program; the byte is then written (or read) all the same.
constexpr int kStatusPolls = 65536;

void WriteDSP(uint8_t value) {
  for (int i = 0; i < kStatusPolls && (inportb(P_Write) & 0x80); ++i) {
  }
  outportb(P_Write, value);
}

// The number after `upper` (or, when the value has no `upper` anywhere, after `lower`), read
// with `format`; false when the letter is missing or no number follows it.
template <typename T>
bool ReadSetting(const std::string& value, char upper, char lower, const char* format, T* out) {
  size_t at = value.find(upper);
  if (at == std::string::npos) at = value.find(lower);
  if (at == std::string::npos) return false;
  return std::sscanf(value.c_str() + at + 1, format, out) == 1;
}

void UnmaskLine() { outportb(kPicMask, static_cast<uint8_t>(inportb(kPicMask) & ~(1u << SB_Irq))); }

}  // namespace

int32_t SB_Detect() {
  const char* env = std::getenv("BLASTER");
  if (!env) return 0;
  const std::string value = env;
  unsigned short base = 0;
  int irq = 0, dma = 0;
  if (!ReadSetting(value, 'A', 'a', "%3hx", &base)) return 0;
  if (!ReadSetting(value, 'I', 'i', "%d", &irq)) return 0;
  if (!ReadSetting(value, 'D', 'd', "%d", &dma)) return 0;
  SB_Base = base;
  SB_Irq = static_cast<uint8_t>(irq);
  // The narrowing happens before the range check, so a negative setting such as -1 becomes 255 and
  // is rejected.
  SB_Dma = static_cast<uint8_t>(dma);
  // Lines behind the second interrupt controller and the 16-bit channels are not handled.
  if (SB_Irq > 7 || SB_Dma > 3) return 0;
  SB_SetPorts();
  return SB_DSPReset();
}

// Probes by resetting at each candidate, so SB_Base and the ports stay at the last one tried,
// 0x260 when none answers. The interrupt line and DMA channel are not touched.
uint16_t SB_DetectBase() {
  for (uint16_t base = 0x210; base <= 0x260; base = static_cast<uint16_t>(base + 0x10)) {
    SB_Base = base;
    SB_SetPorts();
    if (SB_DSPReset()) return base;
  }
  return 0;
}

void SB_SetPorts() {
  P_Read = static_cast<uint16_t>(SB_Base + 0x0A);
  P_Write = static_cast<uint16_t>(SB_Base + 0x0C);
  P_Data = static_cast<uint16_t>(SB_Base + 0x0E);
}

int32_t SB_DSPReset() {
  outportb(static_cast<uint16_t>(SB_Base + kResetOffset), 1);
  // The reset line must stay high for a moment before it drops; volatile keeps the compiler from
  // removing the empty loop.
  volatile int delay = 0;
  while (delay < 100000) delay = delay + 1;
  outportb(static_cast<uint16_t>(SB_Base + kResetOffset), 0);
  for (int i = 0; i < 100; ++i)
    if (inportb(P_Read) == kDspReady) return 1;
  return 0;
}

void SB_Speaker(int t) { WriteDSP(t ? 0xD1 : 0xD3); }

void SB_PlayByte(uint8_t p) {
  WriteDSP(0x10);
  WriteDSP(p);
}

uint8_t SB_SampleByte() {
  WriteDSP(0x20);
  for (int i = 0; i < kStatusPolls && !(inportb(P_Data) & 0x80); ++i) {
  }
  return inportb(P_Read);
}

uint32_t SB_AllocBuffer() {
  uint16_t segment = 0, selector = 0;
  // 0xFFF paragraphs are 65520 bytes, far more than needed, so that the start can move up to a
  // boundary. At worst, a low word of 0xB000 skips 0x5000 bytes and still leaves 45040.
  if (!DosAllocate(0xFFF, &segment, &selector)) return 0;
  SB_sel = selector;
  uint32_t linear = static_cast<uint32_t>(segment) * 16;
  // A transfer cannot cross a 64 KB boundary: keep 0x5000 bytes clear of the next one.
  if ((linear & 0xFFFF) >= 0xB000) linear = (linear + 0x10000) & ~0xFFFFu;
  return linear;
}

// Frees by selector, because the address handed out may lie past the start of the block.
void SB_FreeBuffer() { DosFree(SB_sel); }

void SB_InitDMA(int PlayRec, uint32_t buf, uint32_t len, int mode) {
  const uint8_t page = static_cast<uint8_t>(buf >> 16);
  const uint16_t offset = static_cast<uint16_t>(buf);
  const uint16_t count = static_cast<uint16_t>(len - 1);
  // The channel stays masked while its registers are half written; the last write unmasks it.
  outportb(kDmaMask, static_cast<uint8_t>(SB_Dma + 4));
  // Address and count go through 8-bit ports, low byte first. Clearing the flip-flop guarantees
  // that order.
  outportb(kDmaFlipFlop, 0);
  uint8_t mode_byte = PlayRec ? (mode ? 0x58 : 0x48) : 0x44;
  outportb(kDmaMode, static_cast<uint8_t>(mode_byte + SB_Dma));
  outportb(static_cast<uint16_t>(2 * SB_Dma), static_cast<uint8_t>(offset));
  outportb(static_cast<uint16_t>(2 * SB_Dma), static_cast<uint8_t>(offset >> 8));
  if (SB_Dma < 4) outportb(kDmaPage[SB_Dma], page);
  outportb(static_cast<uint16_t>(2 * SB_Dma + 1), static_cast<uint8_t>(count));
  outportb(static_cast<uint16_t>(2 * SB_Dma + 1), static_cast<uint8_t>(count >> 8));
  outportb(kDmaMask, SB_Dma);
}

uint8_t SB_TimeConstant(int Rate) {
  // The division truncates: 11025 Hz gives 1000000 / 11025 = 90, hence 166.
  return static_cast<uint8_t>(256 - (Rate > 0 ? 1000000 / Rate : 0));
}

void SB_InitSBDMA(int PlayRec, int Rate, uint32_t len) {
  const uint16_t count = static_cast<uint16_t>(len - 1);
  WriteDSP(0x40);
  WriteDSP(SB_TimeConstant(Rate));
  WriteDSP(PlayRec ? 0x14 : 0x24);
  WriteDSP(static_cast<uint8_t>(count));
  WriteDSP(static_cast<uint8_t>(count >> 8));
}

void SB_PlayDMA(uint32_t buf, int Rate, uint32_t Length) {
  UnmaskLine();
  WriteDSP(0xD1);
  SB_InitDMA(1, buf, Length, 0);
  SB_InitSBDMA(1, Rate, Length);
  SB_DMAComplete = 0;
}

void SB_SampleDMA(uint32_t buf, int Rate, uint32_t Length) {
  UnmaskLine();
  SB_InitDMA(0, buf, Length, 0);
  SB_InitSBDMA(0, Rate, Length);
  SB_DMAComplete = 0;
}

void SB_PlayAIDMA(uint32_t buf, int Rate, uint32_t len) {
  // The DSP counts half of what the DMA controller loops over: for len 0x4000 the block is 0x1FFF
  // and the DMA count 0x3FFF, so each pass raises two interrupts.
  const uint16_t block = static_cast<uint16_t>(len / 2 - 1);
  UnmaskLine();
  WriteDSP(0xD1);
  SB_InitDMA(1, buf, len, 1);
  WriteDSP(0x40);
  WriteDSP(SB_TimeConstant(Rate));
  WriteDSP(0x48);
  WriteDSP(static_cast<uint8_t>(block));
  WriteDSP(static_cast<uint8_t>(block >> 8));
  // Rates above 22050 need the DSP's high-speed auto-init command.
  WriteDSP(Rate > 22050 ? 0x90 : 0x1C);
  SB_DMAComplete = 0;
}

void SB_StopDMA() {
  WriteDSP(0xD0);
  WriteDSP(0xD3);
  outportb(kDmaMask, static_cast<uint8_t>(SB_Dma + 4));
  outportb(kDmaFlipFlop, 0);
}

void SB_IntHandler() {
  SB_DMAComplete = SB_DMAComplete.load() == 0 ? 1 : 0;
  // Read only for its side effect: it drops the card's interrupt request.
  inportb(P_Data);
  outportb(kPicCommand, kEndOfInterrupt);
}

void SB_SetIntHandler() {
  DisableInterrupts();
  SB_OldIrq = GetInterruptVector(SB_Irq + 8);
  SetInterruptVector(SB_Irq + 8, &SB_IntHandler);
  EnableInterrupts();
}

void SB_ResetIntHandler() {
  DisableInterrupts();
  SetInterruptVector(SB_Irq + 8, SB_OldIrq);
  outportb(kPicMask, static_cast<uint8_t>(inportb(kPicMask) | (1u << SB_Irq)));
  EnableInterrupts();
}
