// The emulated PC behind the platform layer: conventional memory, the 8237 DMA controller
// (8-bit channels 0-3), the master 8259 interrupt controller, and a sound card whose DSP plays
// DMA blocks into an audio sink and raises its interrupt after each block.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "shared/sb/audio_sink.h"
#include "shared/sb/platform.h"

namespace emu {

// Where the card sits, as the BLASTER variable describes it (letters in either case).
struct CardConfig {
  uint16_t base = 0x220;
  int irq = 5;
  int dma = 1;
};
CardConfig ParseCardConfig(const char* blaster);

// The 8237's registers for channels 0 to 3.
struct DmaChannel {
  uint16_t base_address = 0, base_count = 0;
  uint16_t address = 0, count = 0;  // current values, reloaded from the base ones on auto-init
  uint8_t mode = 0;
  uint8_t page = 0;
  bool masked = true;
};

struct Dma8237 {
  std::array<DmaChannel, 4> channel;
  bool flip_flop_high = false;  // next address/count byte is the high one
};

struct Pic8259 {
  uint8_t mask = 0xFC;  // lines 0 (timer) and 1 (keyboard) enabled, like at start-up
  uint8_t in_service = 0;
};

// The DSP's state as its commands set it.
struct Dsp {
  bool reset_line = false;
  std::deque<uint8_t> output;  // bytes waiting at the read data port
  uint8_t last_read = 0xFF;
  int busy_reads = 0;          // write status reads that still report busy
  std::vector<uint8_t> command;  // a command byte and the data bytes received for it so far
  uint8_t time_constant = 0;
  uint16_t block_size = 0x800;
  bool speaker = false;
  bool interrupt_pending = false;
};

// One running DMA transfer of the DSP.
struct Transfer {
  bool output = true;     // read from memory and play; false: sample silence into memory
  bool auto_init = true;  // loop, one interrupt per block; false: one block, then stop
  uint32_t block = 0;     // bytes per interrupt
  int rate = 0;           // samples per second
};

constexpr uint32_t kConventionalBytes = 0x100000;

class Machine {
 public:
  Machine(CardConfig card, std::unique_ptr<AudioSink> sink);
  ~Machine();
  // Stops the card and waits for its clock to end; the machine stays usable for the handler.
  void Shutdown();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);

  bool Allocate(uint16_t paragraphs, uint16_t* segment, uint16_t* selector);
  void Free(uint16_t selector);
  uint8_t* Memory(uint32_t linear) { return memory_.data() + (linear % kConventionalBytes); }

  void DisableInterrupts() { interrupt_lock_.lock(); }
  void EnableInterrupts() { interrupt_lock_.unlock(); }
  InterruptHandler Vector(int n) const { return vectors_[n & 0xFF]; }
  void SetVector(int n, InterruptHandler h) { vectors_[n & 0xFF] = h; }

  void Wait(const std::atomic<int32_t>& flag, int32_t seen);

  // The sound sink's file, Open and Finish (see AudioSink); nothing when there is no sink.
  std::string SinkFile() const { return sink_ ? sink_->FileName() : ""; }
  void OpenSink() {
    if (sink_) sink_->Open();
  }
  void FinishSink() {
    if (sink_) sink_->Finish();
  }

  void StartLog();
  std::vector<PortAccess> TakeLog();

 private:
  // DMA controller, interrupt controller and card ports. The caller holds mu_.
  void DmaOut(uint16_t port, uint8_t value);
  uint8_t DspIn(uint16_t offset);
  void DspOut(uint16_t offset, uint8_t value);
  void DspCommand();
  void StartTransfer(Transfer t);
  void RequestStop();

  // Moves one byte through the card's DMA channel; false when the channel is masked or does not
  // transfer in the asked direction. The caller holds mu_.
  bool DmaCycle(bool from_memory, uint8_t* byte);
  // Moves the next block of the running transfer (described in *t) through DMA: the samples to
  // play, or silence sampled into memory. *last: the transfer ends with this block. Returns
  // false when no transfer runs or its channel gives nothing.
  bool RunBlock(std::vector<uint8_t>& block, Transfer* t, bool* last);
  void RaiseInterrupt();
  void CardThread(Transfer t);
  void JoinCard();

  CardConfig card_;
  std::unique_ptr<AudioSink> sink_;

  std::mutex mu_;  // every device register below
  std::vector<uint8_t> memory_;
  Dma8237 dma_;
  Pic8259 pic_;
  Dsp dsp_;
  bool transfer_running_ = false;
  Transfer transfer_;

  struct DosBlock {
    uint16_t segment, paragraphs, selector;
  };
  std::vector<DosBlock> dos_blocks_;
  uint16_t next_selector_ = 0x00A7;

  std::mutex interrupt_lock_;  // held while interrupts are disabled and while a handler runs
  std::array<InterruptHandler, 256> vectors_;

  // The card's clock for real-time sinks.
  std::thread card_thread_;
  std::atomic<bool> stop_{false};
  std::mutex stop_mu_;
  std::condition_variable stop_cv_;
  bool join_pending_ = false;   // a stop was asked for: the port writer joins the clock
  bool start_pending_ = false;  // a transfer began: the port writer starts the clock

  std::atomic<const std::atomic<int32_t>*> waiter_{nullptr};

  bool logging_ = false;
  std::vector<PortAccess> log_;
};

}  // namespace emu
