// The entry of every fuzz target: one input, whatever its bytes, through one reader of input that
// comes from outside the program (files a user opens, answers of a unit, frames of a host). The
// libFuzzer programs and the replay test call the same functions, so an input that once failed a
// target fails the ordinary test run as well. Each entry returns 0; a fault shows as a crash, a
// sanitizer report or an exception the reader does not document.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumetrace::fuzz {

// The settings block of a chunk file: ReadSettingsBlock.
int FuzzSettingsBlock(const std::uint8_t *data, std::size_t size);
// The data block of a chunk file: ReadDataBlock. The first byte picks the shown channels and the
// chunk's place in the record, the rest is the block.
int FuzzDataBlock(const std::uint8_t *data, std::size_t size);
// The index file and one chunk file, loaded through LoadWaveformFiles: the bytes up to the first
// NUL are the index file, the rest the chunk file "vr_f/f_0.csv".
int FuzzWaveformIndex(const std::uint8_t *data, std::size_t size);
// The parameter file: ReadParameterFile on the bytes as the file, and the control-state decoder.
int FuzzParameterFile(const std::uint8_t *data, std::size_t size);
// What a unit answers, through the device library: the bytes script the answers of a stand-in
// unit to a fixed series of library calls.
int FuzzDeviceAnswers(const std::uint8_t *data, std::size_t size);
// What a host writes to the simulated unit's command pipe: command wrappers and data phases.
int FuzzSimFrames(const std::uint8_t *data, std::size_t size);

} // namespace lumetrace::fuzz
