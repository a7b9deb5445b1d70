/*
 * Emulates a DOS PC's sound hardware: port writes program a DMA controller, an interrupt
 * controller and a sound DSP whose samples go to an AudioSink. The free functions at the end
 * forward to one Machine. A DSP command becomes a Transfer; RunBlock pulls its bytes through
 * DmaCycle, and RaiseInterrupt then calls the installed handler. With a real-time sink a card
 * thread does this at the device's pace; otherwise Wait does it on its caller's thread. mu_ guards
 * the registers and is released before a handler runs or the card thread is joined, since both may
 * need it again.
 */
#include "shared/sb/emulated_pc.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace emu {

namespace {

// Conventional memory DOS hands out: from where the program ends to the start of video memory.
// The first block lands at linear 0x2B000, whose low 16 bits lie close to a 64 KB boundary.
constexpr uint16_t kFirstFreeSegment = 0x2B00;
// In paragraphs of 16 bytes, like every segment here: 0xA000 is linear 0xA0000.
constexpr uint16_t kEndOfConventional = 0xA000;

constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;
constexpr uint8_t kEndOfInterrupt = 0x20;

// Data bytes that follow each DSP command.
int CommandArguments(uint8_t command) {
  switch (command) {
    case 0x10:
    case 0x40:
      return 1;
    case 0x14:
    case 0x24:
    case 0x48:
      return 2;
    default:
      return 0;
  }
}

// The DMA channel whose page register sits at `port`, or -1 for any other port; the ports do not
// follow channel order.
int PageChannel(uint16_t port) {
  switch (port) {
    case 0x87: return 0;
    case 0x83: return 1;
    case 0x81: return 2;
    case 0x82: return 3;
    default: return -1;
  }
}

// The value after `upper` (or, when the text has no `upper`, after `lower`) in `base`; the
// default when neither letter is there or no number follows.
int Setting(const std::string& text, char upper, char lower, int base, int fallback) {
  size_t at = text.find(upper);
  if (at == std::string::npos) at = text.find(lower);
  if (at == std::string::npos) return fallback;
  const char* start = text.c_str() + at + 1;
  char* end = nullptr;
  // strtol stops at the first character that is no digit of `base`, so "A220 I5 D1" yields 0x220
  // for A and 5 for I.
  long v = std::strtol(start, &end, base);
  return end == start ? fallback : static_cast<int>(v);
}

// Acknowledging is needed even when nobody handles the interrupt: the line would stay in service
// and RaiseInterrupt would drop every later one on it.
void DefaultHandler() { outportb(kPicCommand, kEndOfInterrupt); }

}  // namespace

CardConfig ParseCardConfig(const char* blaster) {
  CardConfig c;
  if (!blaster) return c;
  std::string text = blaster;
  c.base = static_cast<uint16_t>(Setting(text, 'A', 'a', 16, c.base));
  c.irq = Setting(text, 'I', 'i', 10, c.irq);
  c.dma = Setting(text, 'D', 'd', 10, c.dma);
  return c;
}

Machine::Machine(CardConfig card, std::unique_ptr<AudioSink> sink)
    : card_(card), sink_(std::move(sink)), memory_(kConventionalBytes, 0) {
  vectors_.fill(&DefaultHandler);
}

Machine::~Machine() { Shutdown(); }

void Machine::Shutdown() {
  {
    std::lock_guard<std::mutex> l(mu_);
    transfer_running_ = false;
    RequestStop();
  }
  // Joined after mu_ is released, because the card thread may be waiting for mu_ in RunBlock or
  // RaiseInterrupt and could not finish.
  JoinCard();
}

uint8_t Machine::In(uint16_t port) {
  std::lock_guard<std::mutex> l(mu_);
  uint8_t v = 0xFF;
  if (port == kPicMask)
    v = pic_.mask;
  else if (port == kPicCommand)
    v = 0;
  else if (port >= card_.base && port < card_.base + 0x10)
    v = DspIn(static_cast<uint16_t>(port - card_.base));
  if (logging_) log_.push_back({port, v, false});
  return v;
}

void Machine::Out(uint16_t port, uint8_t value) {
  bool join = false;
  bool start = false;
  Transfer t;
  {
    std::lock_guard<std::mutex> l(mu_);
    if (logging_) log_.push_back({port, value, true});
    if (port < 0x10) {
      DmaOut(port, value);
    } else if (PageChannel(port) >= 0) {
      dma_.channel[PageChannel(port)].page = value;
    } else if (port == kPicCommand) {
      // End of interrupt: the line of highest priority in service is done.
      if (value == kEndOfInterrupt && pic_.in_service) pic_.in_service &= pic_.in_service - 1;
    } else if (port == kPicMask) {
      pic_.mask = value;
    } else if (port >= card_.base && port < card_.base + 0x10) {
      DspOut(static_cast<uint16_t>(port - card_.base), value);
    }
    // The handlers above only note that a thread must be joined or started. The notes are taken
    // and cleared under the lock and acted on after it, as the card thread needs mu_ to come to
    // its end.
    join = join_pending_;
    join_pending_ = false;
    start = start_pending_;
    start_pending_ = false;
    t = transfer_;
  }
  // Join comes before start: assigning to a std::thread that is still joinable terminates the
  // program, and JoinCard also clears stop_, which would otherwise end the new thread at once.
  if (join) JoinCard();
  if (start) card_thread_ = std::thread(&Machine::CardThread, this, t);
}

void Machine::DmaOut(uint16_t port, uint8_t value) {
  if (port < 8) {
    // Even ports hold a channel's address, odd ones its count, each written as low byte then high
    // byte. Writing 0x34 and then 0x12 to port 2 sets channel 1's address to 0x1234. All channels
    // share the one flip-flop, so a stray single write shifts the meaning of the next until port
    // 0x0C or 0x0D resets it.
    DmaChannel& c = dma_.channel[port / 2];
    uint16_t& base = (port & 1) ? c.base_count : c.base_address;
    if (dma_.flip_flop_high)
      base = static_cast<uint16_t>((base & 0x00FF) | (value << 8));
    else
      base = static_cast<uint16_t>((base & 0xFF00) | value);
    dma_.flip_flop_high = !dma_.flip_flop_high;
    ((port & 1) ? c.count : c.address) = base;
    return;
  }
  switch (port) {
    // Bits 0 and 1 pick the channel and bit 2 masks it: 5 masks channel 1, 1 unmasks it.
    case 0x0A: dma_.channel[value & 3].masked = (value & 4) != 0; break;
    case 0x0B: dma_.channel[value & 3].mode = value; break;
    case 0x0C: dma_.flip_flop_high = false; break;
    case 0x0D:
      for (auto& c : dma_.channel) c.masked = true;
      dma_.flip_flop_high = false;
      break;
    case 0x0E:
      for (auto& c : dma_.channel) c.masked = false;
      break;
    case 0x0F:
      for (int i = 0; i < 4; ++i) dma_.channel[i].masked = (value >> i) & 1;
      break;
    default: break;
  }
}

// Moves one byte over the card's channel and steps its address and count. Returns false, with
// nothing moved, when the channel is masked or set up for the other direction. The caller holds
// mu_.
bool Machine::DmaCycle(bool from_memory, uint8_t* byte) {
  if (card_.dma < 0 || card_.dma > 3) return false;
  DmaChannel& c = dma_.channel[card_.dma];
  const int type = (c.mode >> 2) & 3;  // 1: write to memory, 2: read from memory
  if (c.masked || type != (from_memory ? 2 : 1)) return false;
  const uint32_t linear = (static_cast<uint32_t>(c.page) << 16) | c.address;
  if (from_memory)
    *byte = linear < kConventionalBytes ? memory_[linear] : 0xFF;
  else if (linear < kConventionalBytes)
    memory_[linear] = *byte;
  c.address = static_cast<uint16_t>(c.address + ((c.mode & 0x20) ? -1 : 1));  // stays in its page
  // The test sees the count before it is decremented, so a count of n moves n + 1 bytes: 2047
  // gives 2048. An auto-initialising channel then reloads its base values; any other masks itself
  // until it is programmed again.
  if (c.count-- == 0) {  // terminal count
    if (c.mode & 0x10) {
      c.address = c.base_address;
      c.count = c.base_count;
    } else {
      c.masked = true;
    }
  }
  return true;
}

uint8_t Machine::DspIn(uint16_t offset) {
  if (!sink_) return 0xFF;  // no usable sink: the card does not answer at all
  switch (offset) {
    case 0x0A:
      // With nothing queued, a read repeats the last byte delivered.
      if (!dsp_.output.empty()) {
        dsp_.last_read = dsp_.output.front();
        dsp_.output.pop_front();
      }
      return dsp_.last_read;
    case 0x0C:
      if (dsp_.busy_reads > 0) {
        --dsp_.busy_reads;
        return 0xFF;
      }
      return 0x7F;
    case 0x0E:
      // Reading this port acknowledges the card's interrupt; bit 7 of the result tells whether a
      // byte waits at offset 0x0A.
      dsp_.interrupt_pending = false;
      return dsp_.output.empty() ? 0x7F : 0xFF;
    default:
      return 0xFF;
  }
}

void Machine::DspOut(uint16_t offset, uint8_t value) {
  if (!sink_) return;
  if (offset == 0x06) {
    const bool high = value & 1;
    if (high || dsp_.reset_line) {
      // A reset halts the DSP; when the line drops again it answers 0xAA.
      transfer_running_ = false;
      RequestStop();
    }
    if (dsp_.reset_line && !high) {
      // Only the fall of the line from 1 to 0 resets the state, which also discards a
      // half-received command. reset_line is stored after this, since the fresh Dsp would
      // overwrite it.
      dsp_ = Dsp{};
      dsp_.output.push_back(0xAA);
    }
    dsp_.reset_line = high;
    return;
  }
  if (offset != 0x0C) return;
  dsp_.busy_reads = 1;  // the next status read sees the DSP busy with this byte
  dsp_.command.push_back(value);
  // The first byte fixes how many must follow: 0x14 takes two, so it runs when the third byte
  // arrives.
  if (static_cast<int>(dsp_.command.size()) > CommandArguments(dsp_.command[0])) {
    DspCommand();
    dsp_.command.clear();
  }
}

void Machine::DspCommand() {
  const std::vector<uint8_t>& c = dsp_.command;
  // The time constant encodes the rate as 256 minus the microseconds per sample: 165 gives 1000000
  // / 91 = 10989 Hz.
  const int rate = 1000000 / (256 - dsp_.time_constant);
  // Lengths arrive low byte first and one less than meant: 0xFF, 0x0F is 4096 samples. Commands
  // without a two-byte length get 0.
  const uint32_t length = c.size() == 3 ? static_cast<uint32_t>(c[1] | (c[2] << 8)) + 1 : 0;
  switch (c[0]) {
    case 0x20: dsp_.output.push_back(0x80); break;  // the input is silent
    case 0x40: dsp_.time_constant = c[1]; break;
    // Kept one less than the length, so that 65536 still fits in 16 bits; 0x1C and 0x90 add the
    // one back.
    case 0x48: dsp_.block_size = static_cast<uint16_t>(length - 1); break;
    case 0x14: StartTransfer({true, false, length, rate}); break;
    case 0x24: StartTransfer({false, false, length, rate}); break;
    case 0x1C:
    case 0x90: StartTransfer({true, true, static_cast<uint32_t>(dsp_.block_size) + 1, rate}); break;
    case 0xD0:
      transfer_running_ = false;
      RequestStop();
      break;
    case 0xD1: dsp_.speaker = true; break;
    case 0xD3: dsp_.speaker = false; break;
    case 0xE1:  // version 2.01
      dsp_.output.push_back(2);
      dsp_.output.push_back(1);
      break;
    default: break;  // 0x10 (direct output, not timed) and unknown commands are ignored
  }
}

// Called with mu_ held, so it can only ask for the old card thread's end and leave the new one's
// start to Out. With a sink that is not real-time no thread is needed: Wait picks up transfer_
// through RunBlock.
void Machine::StartTransfer(Transfer t) {
  RequestStop();
  transfer_ = t;
  transfer_running_ = true;
  if (sink_->RealTime())
    start_pending_ = true;
  else if (t.output)
    sink_->Start(t.rate);
}

void Machine::RequestStop() {
  // A thread that has run to its end is still joinable, so it too gets its join before another is
  // started.
  if (!card_thread_.joinable()) return;
  {
    // Setting the flag under stop_mu_ keeps the card thread from missing the notification between
    // testing stop_ and going to sleep.
    std::lock_guard<std::mutex> l(stop_mu_);
    stop_ = true;
  }
  stop_cv_.notify_all();
  join_pending_ = true;
}

void Machine::JoinCard() {
  // An interrupt handler runs on the card thread and may write ports; the thread cannot join
  // itself, so that case is skipped.
  if (card_thread_.joinable() && card_thread_.get_id() != std::this_thread::get_id())
    card_thread_.join();
  stop_ = false;
}

// Fetches the next block of the current transfer. False means there is nothing to play: no
// transfer is running, or the DMA channel gave not even a first byte.
bool Machine::RunBlock(std::vector<uint8_t>& block, Transfer* t, bool* last) {
  std::lock_guard<std::mutex> l(mu_);
  if (!transfer_running_) return false;
  *t = transfer_;
  // Filled with silence first, so a channel that runs out early leaves a quiet tail: a block of
  // 4096 with a channel count of 2047 gets 2048 samples and 2048 times 0x80.
  block.assign(t->block, 0x80);
  for (uint32_t i = 0; i < t->block; ++i) {
    uint8_t b = 0x80;
    if (!DmaCycle(t->output, &b)) {
      if (i == 0) return false;  // the channel gives nothing: the card stalls
      break;
    }
    block[i] = b;
  }
  // A muted speaker silences the output only; the DMA channel has advanced all the same, so the
  // program sees normal progress.
  if (t->output && !dsp_.speaker) std::fill(block.begin(), block.end(), 0x80);
  *last = !t->auto_init;
  // A single transfer is over once its block is fetched, and the next call returns false until
  // another command starts one.
  if (*last) transfer_running_ = false;
  return true;
}

void Machine::RaiseInterrupt() {
  const uint8_t bit = static_cast<uint8_t>(1u << (card_.irq & 7));
  {
    std::lock_guard<std::mutex> l(mu_);
    dsp_.interrupt_pending = true;
    // Lines behind the second controller are not wired; a masked or busy line loses it.
    if (card_.irq < 0 || card_.irq > 7 || (pic_.mask & bit) || (pic_.in_service & bit)) return;
    pic_.in_service |= bit;
  }
  // The processor takes the interrupt as soon as interrupts are enabled.
  while (!interrupt_lock_.try_lock()) {
    // Polled rather than locked outright: the thread that disabled interrupts may itself be
    // waiting in JoinCard for this one, and only a look at stop_ breaks that circle.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (stop_.load()) {
      std::lock_guard<std::mutex> l(mu_);
      // The handler will not run and so cannot acknowledge; the line is freed here so the next
      // interrupt can pass.
      pic_.in_service &= static_cast<uint8_t>(~bit);
      return;
    }
  }
  InterruptHandler handler = vectors_[card_.irq + 8];
  handler();
  interrupt_lock_.unlock();
  // The handler has probably changed the flag that Wait sleeps on; a futex sleeper notices only
  // when woken.
  if (const std::atomic<int32_t>* w = waiter_.load()) {
    syscall(SYS_futex, reinterpret_cast<const int32_t*>(w), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
            nullptr, 0);
  }
}

void Machine::CardThread(Transfer t) {
  using Clock = std::chrono::steady_clock;
  if (t.output) sink_->Start(t.rate);
  const auto block_time = std::chrono::duration<double>(static_cast<double>(t.block) / t.rate);
  // A block's interrupt comes when the device has nearly played it, and never sooner than 0.9 of
  // its length after the one before: devices that do not pace (ALSA's null) still run in time.
  const auto least_gap = std::chrono::duration_cast<Clock::duration>(block_time * 0.9);
  // About 15 ms of sound may still be queued when the interrupt comes, but at least 64 samples:
  // 164 at 10989 Hz, 64 at 4000 Hz.
  const long queued_frames = std::max(64L, static_cast<long>(t.rate) * 15 / 1000);
  auto last_interrupt = Clock::now();
  std::vector<uint8_t> block;
  bool ended = false;
  while (!stop_.load()) {
    Transfer now;
    bool last = false;
    if (!RunBlock(block, &now, &last)) {
      std::unique_lock<std::mutex> l(stop_mu_);
      // The transfer may be stalled on a masked channel, which the program can still unmask, so
      // try again shortly instead of ending the thread.
      stop_cv_.wait_for(l, std::chrono::milliseconds(5), [&] { return stop_.load(); });
      continue;
    }
    if (t.output) {
      sink_->Write(block.data(), block.size(), stop_);
      sink_->Drain(queued_frames, stop_);
    }
    {
      std::unique_lock<std::mutex> l(stop_mu_);
      stop_cv_.wait_until(l, last_interrupt + least_gap, [&] { return stop_.load(); });
    }
    // Write, Drain and the wait above all return early on a stop; without this test a halted
    // transfer would still raise an interrupt.
    if (stop_.load()) break;
    last_interrupt = Clock::now();
    RaiseInterrupt();
    if (last) {
      ended = true;
      break;
    }
  }
  if (t.output) {
    // A transfer that ended by itself is played out first, since Stop drops what is still queued.
    if (ended) sink_->Drain(0, stop_);
    sink_->Stop();
  }
}

// Returns when `flag` may have changed from `seen`, not only when it has: timeouts and other
// interrupts also end the wait, so callers must test the flag again.
void Machine::Wait(const std::atomic<int32_t>& flag, int32_t seen) {
  if (flag.load() != seen) return;
  // No card thread exists here, so each call plays one block and runs its handler on the calling
  // thread; emulated time advances only through these calls.
  if (!sink_ || !sink_->RealTime()) {
    std::vector<uint8_t> block;
    Transfer t;
    bool last = false;
    if (!RunBlock(block, &t, &last)) {
      // Nothing is playing, so nothing will change the flag: do not spin.
      struct timespec ts{0, 10 * 1000000L};
      nanosleep(&ts, nullptr);
      return;
    }
    if (t.output) sink_->Write(block.data(), block.size(), stop_);
    RaiseInterrupt();
    return;
  }
  // Published before sleeping so RaiseInterrupt knows whom to wake. The kernel compares the flag
  // with `seen` again before it sleeps, and the 50 ms limit covers a wake sent before this store.
  waiter_.store(&flag);
  struct timespec timeout{0, 50 * 1000000L};
  syscall(SYS_futex, reinterpret_cast<const int32_t*>(&flag), FUTEX_WAIT_PRIVATE, seen, &timeout,
          nullptr, 0);
  waiter_.store(nullptr);
}

bool Machine::Allocate(uint16_t paragraphs, uint16_t* segment, uint16_t* selector) {
  std::lock_guard<std::mutex> l(mu_);
  std::sort(dos_blocks_.begin(), dos_blocks_.end(),
            [](const DosBlock& a, const DosBlock& b) { return a.segment < b.segment; });
  // First fit: with the blocks sorted by segment, `at` moves past each one until the gap before
  // the next is large enough. With 0x100 paragraphs taken at 0x2B00, the next request lands at
  // 0x2C00.
  uint32_t at = kFirstFreeSegment;
  for (const DosBlock& b : dos_blocks_) {
    if (at + paragraphs <= b.segment) break;
    at = std::max<uint32_t>(at, b.segment + b.paragraphs);
  }
  if (at + paragraphs > kEndOfConventional) return false;
  DosBlock block{static_cast<uint16_t>(at), paragraphs, next_selector_};
  next_selector_ = static_cast<uint16_t>(next_selector_ + 8);
  dos_blocks_.push_back(block);
  *segment = block.segment;
  *selector = block.selector;
  return true;
}

void Machine::Free(uint16_t selector) {
  std::lock_guard<std::mutex> l(mu_);
  std::erase_if(dos_blocks_, [&](const DosBlock& b) { return b.selector == selector; });
}

void Machine::StartLog() {
  std::lock_guard<std::mutex> l(mu_);
  log_.clear();
  logging_ = true;
}

std::vector<PortAccess> Machine::TakeLog() {
  std::lock_guard<std::mutex> l(mu_);
  logging_ = false;
  return std::move(log_);
}

}  // namespace emu

// The platform layer: one emulated machine per process, built at its first use.
namespace {
std::unique_ptr<emu::Machine> machine;

emu::Machine& M() {
  if (!machine) {
    machine = std::make_unique<emu::Machine>(emu::ParseCardConfig(std::getenv("BLASTER")),
                                             OpenAudioSink(std::getenv("RLMAUDIO")));
  }
  return *machine;
}
}  // namespace

static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t) &&
                  std::atomic<int32_t>::is_always_lock_free,
              "the flag must be a plain 32-bit word for futex waits");

uint8_t inportb(uint16_t port) { return M().In(port); }
void outportb(uint16_t port, uint8_t value) { M().Out(port, value); }
bool DosAllocate(uint16_t paragraphs, uint16_t* segment, uint16_t* selector) {
  return M().Allocate(paragraphs, segment, selector);
}
void DosFree(uint16_t selector) { M().Free(selector); }
uint8_t* LinearPointer(uint32_t linear) { return M().Memory(linear); }
void DisableInterrupts() { M().DisableInterrupts(); }
void EnableInterrupts() { M().EnableInterrupts(); }
InterruptHandler GetInterruptVector(int n) { return M().Vector(n); }
void SetInterruptVector(int n, InterruptHandler handler) { M().SetVector(n, handler); }
void WaitWhileEqual(const std::atomic<int32_t>& flag, int32_t seen) { M().Wait(flag, seen); }
std::string SoundOutputFile() { return M().SinkFile(); }
void OpenSoundOutput() { M().OpenSink(); }
void CloseSoundOutput() { M().FinishSink(); }
void PowerCycle() {
  // Stopped while `machine` still points to it: a handler on the card thread may call outportb,
  // and reset() clears the pointer before destroying, so M() would build a second machine. The
  // next use builds a fresh one and reads the environment again.
  if (machine) machine->Shutdown();
  machine.reset();
}
void StartPortLog() { M().StartLog(); }
std::vector<PortAccess> TakePortLog() { return M().TakeLog(); }
