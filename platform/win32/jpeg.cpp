// JPEG decoding on the Windows Imaging Component.
#include "platform/jpeg.h"

// clang-format off
#include <windows.h>
#include <wincodec.h>
// clang-format on

#include <string>
#include <utility>
#include <vector>

namespace tv::jpeg {
namespace {

template <typename T>
struct Com {
  T* p = nullptr;
  ~Com() {
    if (p) p->Release();
  }
  T** operator&() { return &p; }
  T* operator->() const { return p; }
};

// COM for this thread, once; a thread that already chose another model keeps it.
bool EnsureCom() {
  thread_local HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  return SUCCEEDED(result) || result == RPC_E_CHANGED_MODE;
}

// WIC hands out what it could decode of a cut-off file; a complete image ends in the
// end-of-image marker, which cannot occur inside the compressed data (0xFF is stuffed).
bool HasEndMarker(std::string_view data) {
  return data.find("\xFF\xD9", 2) != std::string_view::npos;
}

}  // namespace

bool Decode(std::string_view data, Image& out) {
  out = Image{};
  if (data.size() < 4 || data.substr(0, 2) != "\xFF\xD8" || !HasEndMarker(data) || !EnsureCom())
    return false;
  Com<IWICImagingFactory> factory;
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  Com<IWICFormatConverter> converter;
  GUID format{};
  UINT width = 0, height = 0;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) ||
      FAILED(factory->CreateStream(&stream)) ||
      FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(data.data())),
                                          static_cast<DWORD>(data.size()))) ||
      FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand,
                                              &decoder)) ||
      FAILED(decoder->GetContainerFormat(&format)) || format != GUID_ContainerFormatJpeg ||
      FAILED(decoder->GetFrame(0, &frame)))
    return false;
  // Grey pictures are expanded here: not every converter (Wine's) takes grey to colour.
  WICPixelFormatGUID pixels{};
  if (SUCCEEDED(frame->GetPixelFormat(&pixels)) && pixels == GUID_WICPixelFormat8bppGray) {
    if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0) return false;
    std::vector<std::uint8_t> grey(static_cast<size_t>(width) * height);
    if (FAILED(frame->CopyPixels(nullptr, width, static_cast<UINT>(grey.size()), grey.data())))
      return false;
    out.rgb.reserve(grey.size() * 3);
    for (std::uint8_t g : grey) out.rgb.insert(out.rgb.end(), {g, g, g});
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    return true;
  }
  if (FAILED(factory->CreateFormatConverter(&converter)) ||
      FAILED(converter->Initialize(frame.p, GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone,
                                   nullptr, 0.0, WICBitmapPaletteTypeCustom)) ||
      FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0)
    return false;
  const UINT stride = width * 3;
  out.rgb.resize(static_cast<size_t>(stride) * height);
  if (FAILED(converter->CopyPixels(nullptr, stride, static_cast<UINT>(out.rgb.size()),
                                   out.rgb.data()))) {
    out = Image{};
    return false;
  }
  // BGR is the layout every WIC converter offers (Wine's too); we hand out RGB.
  for (size_t i = 0; i + 2 < out.rgb.size(); i += 3) std::swap(out.rgb[i], out.rgb[i + 2]);
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  return true;
}

}  // namespace tv::jpeg
