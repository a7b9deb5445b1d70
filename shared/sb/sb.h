// The sound card driver unit: detection from BLASTER, DSP commands, DMA controller and interrupt
// set-up for 8-bit mono output (and input), written against the platform layer of platform.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "shared/sb/platform.h"

// Driver state, set by SB_Detect (or SB_DetectBase and SB_SetPorts).
extern uint16_t SB_Base;  // base I/O port
extern uint16_t P_Read;   // read data port, SB_Base + 0x0A
extern uint16_t P_Write;  // command/data port, SB_Base + 0x0C; reading gives the write status
extern uint16_t P_Data;   // read-buffer status, SB_Base + 0x0E; reading acknowledges the interrupt
extern uint8_t SB_Irq;    // interrupt line (0..7)
extern uint8_t SB_Dma;    // 8-bit DMA channel (0..3)
extern uint16_t SB_sel;   // selector of the DOS memory block of SB_AllocBuffer
extern InterruptHandler SB_OldIrq;  // the vector SB_SetIntHandler replaced
// 0 when a transfer starts; the interrupt handler toggles it after every block. With
// SB_PlayAIDMA it is the half of the buffer (0 or 1) the card is playing.
extern std::atomic<int32_t> SB_DMAComplete;

// 1 when BLASTER names a card (letters A, I, D, or a, i, d when the capital is absent) at an
// interrupt line 0..7 and a DMA channel 0..3 and its DSP answers a reset; else 0.
int32_t SB_Detect();
// The first base port from 0x210 to 0x260 (steps of 0x10) whose DSP answers a reset, the ports
// set for it; 0 when none answers.
uint16_t SB_DetectBase();
// Sets P_Read, P_Write and P_Data from SB_Base.
void SB_SetPorts();
// 1 when the DSP at SB_Base answered a reset with 0xAA, else 0.
int32_t SB_DSPReset();
// Speaker on (t != 0) or off.
void SB_Speaker(int t);
// Direct output of one sample, and direct input of one sample.
void SB_PlayByte(uint8_t p);
uint8_t SB_SampleByte();

// A DMA buffer in conventional memory: the linear address of at least 20480 bytes that do not
// cross a 64 KB boundary (write to it through LinearPointer); 0 when DOS has no block to give.
// The block stays allocated until SB_FreeBuffer.
uint32_t SB_AllocBuffer();
void SB_FreeBuffer();

// Programs the card's DMA channel for `len` bytes at linear address `buf`. PlayRec 1: output,
// 0: input; mode 1: auto-initialised, 0: single cycle.
void SB_InitDMA(int PlayRec, uint32_t buf, uint32_t len, int mode);
// Programs the DSP for a single-cycle 8-bit transfer of `len` bytes at `Rate` per second.
void SB_InitSBDMA(int PlayRec, int Rate, uint32_t len);
// Single-cycle output or input of `Length` bytes at `buf`.
void SB_PlayDMA(uint32_t buf, int Rate, uint32_t Length);
void SB_SampleDMA(uint32_t buf, int Rate, uint32_t Length);
// Endless output of the `len` bytes at `buf` in two halves, an interrupt after each half.
void SB_PlayAIDMA(uint32_t buf, int Rate, uint32_t len);
// Stops any transfer at once and turns the speaker off.
void SB_StopDMA();

// The handler of the card's interrupt: toggles SB_DMAComplete and acknowledges DSP and
// interrupt controller.
void SB_IntHandler();
// Install SB_IntHandler on vector SB_Irq + 8, and put the previous handler back (masking the line).
void SB_SetIntHandler();
void SB_ResetIntHandler();

// The DSP time constant for `Rate`: the low 8 bits of 256 - 1000000 / Rate.
uint8_t SB_TimeConstant(int Rate);
