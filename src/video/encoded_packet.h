#pragma once
// An encoded packet of FFmpeg's, owned: freed with the pointer.

#include <memory>
#include <vector>

struct AVPacket;

namespace vorpax {

struct PacketFree {
  void operator()(AVPacket* packet) const;
};
using EncodedPacket = std::unique_ptr<AVPacket, PacketFree>;

}  // namespace vorpax
