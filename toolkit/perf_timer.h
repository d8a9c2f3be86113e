// High-resolution timer, tick count and processor count of the toolkit.
#pragma once

#include <cstdint>

#include "platform/rtl/classes.h"

namespace toolkit {

class TPerfTimer : public platform::TObject {
public:
  void Start();
  // Microseconds since Start (or since a start count of 0 before the first Start);
  // the timer keeps running.
  int64_t ElapsedMicroseconds();

private:
  int64_t FFrequency = 0;
  int64_t FStartCount = 0;
  int64_t FStopCount = 0;
};

// Counts * 1,000,000 / Frequency rounded to nearest, ties to even. The product is
// 128-bit: a nanosecond counter would overflow 64 bits after about 2.6 hours.
int64_t CountsToMicroseconds(int64_t Counts, int64_t Frequency);

// Created by the system module's start-up step, freed by its shut-down step.
extern TPerfTimer* SharedPerfTimer;
// 1 until the processor-count start-up step runs.
extern int32_t ProcessorCount;

uint32_t TickCountMilliseconds();
int32_t QueryProcessorCount();

// Start-up and shut-down steps of the system module and the processor-count module.
void BT32SystemStartup();
void BT32SystemShutdown();
void ProcessorCountStartup();
void ProcessorCountShutdown();

}  // namespace toolkit
