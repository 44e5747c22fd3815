#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <google/protobuf/message_lite.h>

#include <memory>
#include <span>
#include <vector>

namespace realtime {

// Framing of the protobuf protocol: one WebSocket binary message carries one or
// more messages, each prefixed with its length as a base-128 varint. A message
// never spans two WebSocket messages.
namespace frame {

// Appends one length-prefixed message to a frame under construction.
void append(QByteArray &frame, const google::protobuf::MessageLite &message);
// Appends an empty message (a zero length): the ping and the pong.
void appendEmpty(QByteArray &frame);

struct Slice {
    const char *data;
    int size;
};

// Cuts a frame into its messages. False when a length is malformed or runs past
// the end of the frame; `out` is then unspecified.
bool split(QByteArrayView frame, std::vector<Slice> &out);

}  // namespace frame

// Decodes whole frames into messages of one type, reusing the parsed objects
// from frame to frame so that a steady stream allocates nothing new. A frame is
// taken whole or not at all: one bad message rejects the frame.
template <typename Message>
class FrameDecoder {
public:
    // Returns the decoded messages, valid until the next call; empty with
    // ok() false when the frame is malformed.
    std::span<Message *const> decode(QByteArrayView frame) {
        ok_ = false;
        count_ = 0;
        if (!frame::split(frame, slices_)) {
            return {};
        }
        while (pool_.size() < slices_.size()) {
            pool_.push_back(std::make_unique<Message>());
            view_.push_back(pool_.back().get());
        }
        for (const frame::Slice &slice : slices_) {
            Message *message = pool_[count_].get();
            if (!message->ParseFromArray(slice.data, slice.size)) {
                count_ = 0;
                return {};
            }
            ++count_;
        }
        ok_ = true;
        return std::span<Message *const>(view_.data(), count_);
    }

    bool ok() const { return ok_; }

private:
    std::vector<frame::Slice> slices_;
    std::vector<std::unique_ptr<Message>> pool_;
    std::vector<Message *> view_;
    std::size_t count_ = 0;
    bool ok_ = false;
};

}  // namespace realtime
