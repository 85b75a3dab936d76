// Creating an instance, handing its state to the controller and reading its parameters.
#include "instance.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "text.h"

namespace vst3host {

namespace {

// A growable memory stream on the caller's stack, for the two state calls only.
class memoryStream {
 public:
  vst3::IBStream* stream() { return &iface_.base; }
  void Rewind() { pos_ = 0; }

 private:
  // The module gets the address of `base`, which as the first member is also the record's address.
  // That is why `self` can cast the pointer back and reach `owner`; another member placed before
  // `base` would break the cast.
  struct iface {
    vst3::IBStream base;
    memoryStream* owner;
  };
  static memoryStream& self(void* s) { return *static_cast<iface*>(s)->owner; }

  static vst3::tresult queryInterface(void* s, const char* iid, void** obj) {
    if (!obj) return vst3::kInvalidArgument;
    *obj = nullptr;
    if (!iid) return vst3::kInvalidArgument;
    if (vst3::iidEqual(iid, vst3::kFUnknownIid) || vst3::iidEqual(iid, vst3::kIBStreamIid)) {
      *obj = s;
      // No reference is counted here, because `addRef` and `release` return constants and never
      // free the stream.
      return vst3::kResultOk;
    }
    return vst3::kNoInterface;
  }
  // The stream outlives every reference the module may take during the two calls.
  static uint32_t addRef(void*) { return 2; }
  static uint32_t release(void*) { return 1; }
  static vst3::tresult read(void* s, void* buffer, int32_t n, int32_t* done) {
    memoryStream& m = self(s);
    if (n < 0 || (!buffer && n > 0)) return vst3::kInvalidArgument;
    // A position past the end yields zero; without the test the unsigned subtraction would wrap to
    // a huge length.
    const size_t avail = m.pos_ < m.data_.size() ? m.data_.size() - m.pos_ : 0;
    // With 10 bytes stored and the position at 8, a request for 4 copies 2, reports 2 in `done`
    // and still returns kResultOk.
    const size_t count = std::min(avail, static_cast<size_t>(n));
    if (count) std::memcpy(buffer, m.data_.data() + m.pos_, count);
    m.pos_ += count;
    if (done) *done = static_cast<int32_t>(count);
    return vst3::kResultOk;
  }
  static vst3::tresult write(void* s, void* buffer, int32_t n, int32_t* done) {
    memoryStream& m = self(s);
    if (n < 0 || (!buffer && n > 0)) return vst3::kInvalidArgument;
    // Grows only when the write ends past the data: 4 bytes written at 8 turn a size of 10 into
    // 12. A gap left by an earlier seek is filled with zeros.
    if (m.data_.size() < m.pos_ + static_cast<size_t>(n)) m.data_.resize(m.pos_ + n);
    if (n) std::memcpy(m.data_.data() + m.pos_, buffer, static_cast<size_t>(n));
    m.pos_ += static_cast<size_t>(n);
    if (done) *done = n;
    return vst3::kResultOk;
  }
  static vst3::tresult seek(void* s, int64_t pos, int32_t mode, int64_t* result) {
    memoryStream& m = self(s);
    // Any mode other than the two below counts from the start.
    int64_t base = 0;
    if (mode == vst3::kIBSeekCur) base = static_cast<int64_t>(m.pos_);
    if (mode == vst3::kIBSeekEnd) base = static_cast<int64_t>(m.data_.size());
    if (base + pos < 0) return vst3::kInvalidArgument;
    // Landing past the end is allowed and leaves the data alone until the next write.
    m.pos_ = static_cast<size_t>(base + pos);
    if (result) *result = static_cast<int64_t>(m.pos_);
    return vst3::kResultOk;
  }
  static vst3::tresult tell(void* s, int64_t* pos) {
    if (!pos) return vst3::kInvalidArgument;
    *pos = static_cast<int64_t>(self(s).pos_);
    return vst3::kResultOk;
  }

  static constexpr vst3::IBStreamVtbl vtbl_{&queryInterface, &addRef, &release, &read,
                                            &write,          &seek,   &tell};
  std::vector<uint8_t> data_;
  size_t pos_ = 0;
  // `owner` points at this very object, so a copied or moved stream would still lead back to the
  // old one.
  iface iface_{{&vtbl_}, this};
};

}  // namespace

tessel::Result<Plugin> CreatePlugin(vst3::IPluginFactory* factory, const char cid[16]) {
  void* object = nullptr;
  if (factory->vtbl->createInstance(factory, cid, vst3::kIComponentIid.bytes, &object) !=
          vst3::kResultOk ||
      !object) {
    return {{}, tessel::NewError("createInstance failed")};
  }
  Plugin p;
  // Takes over the reference createInstance gave, so no addRef is needed.
  p.component = Ref<vst3::IComponent>(static_cast<vst3::IComponent*>(object));
  p.processor =
      Ref<vst3::IAudioProcessor>(Query<vst3::IAudioProcessor>(object, vst3::kIAudioProcessorIid));
  // A failed query leaves a null Ref and is no error, so callers test `processor` and `controller`
  // before use.
  p.controller =
      Ref<vst3::IEditController>(Query<vst3::IEditController>(object, vst3::kIEditControllerIid));
  return {std::move(p), {}};
}

// Both pointers are dereferenced unchecked, so a Plugin with a null controller must not get here.
tessel::Error TransferState(vst3::IComponent* component, vst3::IEditController* controller) {
  memoryStream state;
  if (component->vtbl->getState(component, state.stream()) != vst3::kResultOk) {
    return tessel::NewError("getState");
  }
  // getState leaves the position after its last write; without the rewind the controller would
  // start reading there.
  state.Rewind();
  if (controller->vtbl->setComponentState(controller, state.stream()) != vst3::kResultOk) {
    return tessel::NewError("setComponentState");
  }
  return {};
}

std::vector<Parameter> Parameters(vst3::IEditController* controller) {
  std::vector<Parameter> out;
  const int32_t count = controller->vtbl->getParameterCount(controller);
  for (int32_t i = 0; i < count; ++i) {
    vst3::ParameterInfo info{};
    // After a skipped index, positions in `out` no longer match the controller's indices, so
    // identify a parameter by `id`.
    if (controller->vtbl->getParameterInfo(controller, i, &info) != vst3::kResultOk) continue;
    Parameter p;
    p.id = info.id;
    p.title = Utf8(info.title, 128);
    p.units = Utf8(info.units, 128);
    p.stepCount = info.stepCount;
    p.flags = info.flags;
    p.defaultNormalized = info.defaultNormalizedValue;
    // The range is the mapping of both normalised ends, asked by id and not by index. A controller
    // mapping 0.0 to -60 and 1.0 to 6 gives minimum -60 and maximum 6.
    p.minimum = controller->vtbl->normalizedParamToPlain(controller, info.id, 0.0);
    p.maximum = controller->vtbl->normalizedParamToPlain(controller, info.id, 1.0);
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace vst3host
