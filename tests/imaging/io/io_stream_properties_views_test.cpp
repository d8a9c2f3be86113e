// The stream properties of io_stream_properties_test.cpp for the formats the image-file component
// reads through a display control it is attached to: the objects, layers and combined files. Each
// file a vector control writes (the layers in every image format a layers block takes) loads the
// same by every route (the control's own reader, the component by format and by content) from
// memory, a caller's file stream, a stream that cannot seek and a FIFO, as the control's own reader
// from memory and the load by name give it; each load leaves the stream at its file's end, where
// the next file (the same kind again, then a PNG) loads in turn.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/pipe_stream.h"
#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/view/ie_layer.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/io/ie_io.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/display/view_fixture.h"
#include "tests/imaging/ie_test_util.h"

using namespace imaging;
using imaging_test::HashRows;
using testing_support::TPipeStream;

namespace {

std::vector<uint8_t> Bytes(platform::TMemoryStream& S) { return {S.Memory(), S.Memory() + S.Size()}; }

// What a control holds after a load: whether it loaded, its layers (size, format, pixels, alpha)
// and its objects as its objects writer writes them.
struct TDocument {
  bool Loaded = false;
  std::string Layers;
  std::vector<uint8_t> Objects;
  bool operator==(const TDocument& O) const { return Loaded == O.Loaded && Layers == O.Layers && Objects == O.Objects; }
};

std::ostream& operator<<(std::ostream& Os, const TDocument& D) {
  return Os << (D.Loaded ? "loaded, layers " : "not loaded, layers ") << D.Layers << ", " << D.Objects.size()
            << " bytes of objects";
}

TDocument Snapshot(TVoradIrVect& V, bool Loaded) {
  TDocument d;
  d.Loaded = Loaded;
  std::ostringstream layers;
  for (int32_t i = 0; i < V.GetLayerCount(); ++i) {
    TIEBitmap& b = *V.Layer(i)->Bitmap;
    layers << b.Width() << "x" << b.Height() << ":" << int(b.PixelFormat()) << ":" << std::hex << HashRows(b);
    if (b.HasAlphaChannel()) layers << "/" << HashRows(*b.GetAlphaChannel());
    layers << std::dec << " ";
  }
  d.Layers = layers.str();
  platform::TMemoryStream objects;
  V.SaveToStreamIEV(objects);
  d.Objects = Bytes(objects);
  return d;
}

// A file kind: its format id and, for a layers block, the image format of its layers.
struct TKind {
  TIEFileType Type;
  int32_t ImageFormat;
};

std::string KindName(const TKind& K) {
  const std::string name = K.Type == ioIEV ? "objects" : K.Type == ioLYR ? "layers" : "combined";
  return K.Type == ioIEV ? name : name + " in image format " + std::to_string(K.ImageFormat);
}

enum class TFrom { Memory, File, Pipe, Fifo };
const char* FromName(TFrom From) {
  switch (From) {
    case TFrom::Memory: return "memory";
    case TFrom::File: return "a caller's file stream";
    case TFrom::Pipe: return "a stream that cannot seek";
    case TFrom::Fifo: return "a FIFO";
  }
  return "";
}
bool Seeks(TFrom From) { return From == TFrom::Memory || From == TFrom::File; }

enum class TRoute { Own, ByFormat, ByContent };
const char* RouteName(TRoute Route) {
  return Route == TRoute::Own ? "the control's reader" : Route == TRoute::ByFormat ? "LoadFromStreamFormat" : "LoadFromStream";
}

class ViewFormatStreamProperties : public viewtest::ViewTest, public ::testing::WithParamInterface<TKind> {
protected:
  // A document of three layers of different sizes (the top one with an alpha channel, a name
  // and user data, placed off the origin) and objects of several kinds, a picture among them.
  TVoradIrVect* MakeDocument() {
    Form = new platform::TForm(nullptr);
    auto* v = new TVoradIrVect(Form);
    LoadPattern(v, 23, 17);
    for (const int32_t k : {1, 2}) {
      const int32_t i = v->AddLayer();
      EXPECT_EQ(i, k);
      TIELayer* l = v->Layer(i);
      EXPECT_TRUE(l->Bitmap->Allocate(9 + 4 * k, 11 - 3 * k, ie24RGB));
      l->Bitmap->Fill(double(0x103050 * k));
      l->PosX = 3 * k;
      l->PosY = -k;
      if (k == 2) {
        for (int32_t y = 0; y < l->Bitmap->Height(); ++y)
          for (int32_t x = 0; x < l->Bitmap->Width(); ++x) l->Bitmap->GetAlphaChannel()->SetPixel8(x, y, uint8_t(20 * x + y));
        l->Name = "top";
        std::memcpy(l->AllocUserData(3), "abc", 3);
      }
    }
    TIEVObjectRec box;
    box.Kind = ievkBOX;
    box.X1 = 1, box.Y1 = 2, box.X2 = 30, box.Y2 = 40;
    v->AppendObject(box);
    TIEVObjectRec text;
    text.Kind = ievkTEXT;
    text.X1 = 5, text.Y1 = 5, text.X2 = 60, text.Y2 = 20;
    text.Text = std::string("through a pipe");
    v->AppendObject(text);
    TIEBitmap picture(7, 5, ie24RGB);
    picture.Fill(double(0x405060));
    TIEVObjectRec bitmap;
    bitmap.Kind = ievkBITMAP;
    bitmap.X1 = 0, bitmap.Y1 = 0, bitmap.X2 = 7, bitmap.Y2 = 5;
    v->SetObjBitmap(v->AppendObject(bitmap), &picture);
    v->Update();
    return v;
  }

  // The file of Kind that Document writes at the position of S; false when the writer refuses.
  static bool Write(TVoradIrVect& Document, const TKind& Kind, platform::TStream& S) {
    if (Kind.Type == ioIEV) return Document.SaveToStreamIEV(S);
    if (Kind.Type == ioLYR) return Document.SaveToStreamLYR(S, Kind.ImageFormat);
    return Document.SaveToStreamALL(S, Kind.ImageFormat);
  }

  static bool Load(TVoradIrVect& Into, TIEFileType Type, TRoute Route, platform::TStream& S) {
    switch (Route) {
      case TRoute::Own:
        return Type == ioIEV ? Into.LoadFromStreamIEV(S) : Type == ioLYR ? Into.LoadFromStreamLYR(S) : Into.LoadFromStreamALL(S);
      case TRoute::ByFormat: Into.GetIO()->LoadFromStreamFormat(S, Type); break;
      case TRoute::ByContent: Into.GetIO()->LoadFromStream(S); break;
    }
    return !Into.GetIO()->Aborting;
  }

};

// A 5 x 3 PNG, the picture after the files.
std::vector<uint8_t> SmallPNG() {
  TIEBitmap b(5, 3, ie24RGB);
  b.Fill(double(0x336699));
  platform::TMemoryStream s;
  std::unique_ptr<TVoradIrIO>(TVoradIrIO::CreateFromBitmap(&b))->SaveToStreamPNG(s);
  return Bytes(s);
}

bool IsSmallPNG(TVoradIrIO& Io) { return !Io.Aborting && Io.IEBitmap()->Width() == 5 && Io.IEBitmap()->Height() == 3; }

// Hands Bytes to a FIFO from a thread of its own; the reading end is a caller's file stream.
class TFifo {
public:
  TFifo(const testing_support::TempDir& Dir, const std::vector<uint8_t>& Bytes) : FName(Dir.File("stream.fifo")) {
    if (::mkfifo(FName.c_str(), 0600) != 0) return;
    FWriter = std::thread([this, Bytes] {
      const int fd = ::open(FName.c_str(), O_WRONLY);
      if (fd < 0) return;
      for (size_t done = 0; done < Bytes.size();) {
        const ssize_t n = ::write(fd, Bytes.data() + done, Bytes.size() - done);
        if (n <= 0) break;
        done += size_t(n);
      }
      ::close(fd);
    });
    FStream = std::make_unique<platform::TFileStream>(FName, platform::fmOpenRead);
  }
  ~TFifo() {
    // What the loads left unread goes, so that the writer ends.
    if (FStream) {
      uint8_t sink[4096];
      while (FStream->Read(sink, sizeof sink) > 0) {
      }
      FStream.reset();
    }
    if (FWriter.joinable()) FWriter.join();
    ::unlink(FName.c_str());
  }
  platform::TStream* Stream() { return FStream.get(); }

private:
  std::string FName;
  std::thread FWriter;
  std::unique_ptr<platform::TFileStream> FStream;
};

}  // namespace

TEST_P(ViewFormatStreamProperties, EveryRouteFromEveryStreamLoadsAsMemoryAndLeavesTheNextFile) {
  const TKind kind = GetParam();
  TVoradIrVect* document = MakeDocument();
  platform::TMemoryStream alone;
  ASSERT_TRUE(Write(*document, kind, alone)) << KindName(kind);
  const std::vector<uint8_t> file = Bytes(alone);
  const std::vector<uint8_t> png = SmallPNG();

  // The reference: the control's own reader from memory.
  TDocument reference;
  {
    auto* v = new TVoradIrVect(Form);
    alone.SetPosition(0);
    reference = Snapshot(*v, Load(*v, kind.Type, TRoute::Own, alone));
    ASSERT_TRUE(reference.Loaded);
    ASSERT_EQ(alone.Position(), int64_t(file.size()));
    if (kind.Type != ioLYR) {
      EXPECT_TRUE(reference.Objects == Snapshot(*document, true).Objects) << "the objects read back differ";
    }
    delete v;
  }
  // By name: the same document (an objects file read by name sizes the image to the objects:
  // its objects are compared).
  testing_support::TempDir dir;
  const std::string byName = dir.File("document");
  alone.SaveToFile(byName);
  {
    auto* v = new TVoradIrVect(Form);
    v->GetIO()->LoadFromFileFormat(byName, kind.Type);
    const TDocument d = Snapshot(*v, !v->GetIO()->Aborting);
    EXPECT_TRUE(d.Loaded);
    EXPECT_TRUE(d.Objects == reference.Objects) << "the objects differ";
    if (kind.Type != ioIEV) {
      EXPECT_EQ(d.Layers, reference.Layers);
    }
    delete v;
  }

  // What follows the file: the same kind of file again and a PNG. A layers block's offsets are
  // absolute: in a stream that seeks, the second is written after the first into the same
  // stream; from a stream that cannot seek, whose positions count from where a load begins, it is
  // a block of its own. A combined block starts its stream: only a stream that cannot seek holds
  // a second one.
  std::vector<uint8_t> seekable = file;
  if (kind.Type == ioIEV) {
    seekable.insert(seekable.end(), file.begin(), file.end());
  } else if (kind.Type == ioLYR) {
    platform::TMemoryStream s;
    s.WriteBuffer(file.data(), int64_t(file.size()));
    ASSERT_TRUE(Write(*document, kind, s));
    seekable = Bytes(s);
  }
  const size_t seekableFiles = kind.Type == ioALL ? 1 : 2;
  seekable.insert(seekable.end(), png.begin(), png.end());
  std::vector<uint8_t> piped = file;
  piped.insert(piped.end(), file.begin(), file.end());
  piped.insert(piped.end(), png.begin(), png.end());
  const std::string seekableFile = dir.File("seekable");
  {
    platform::TFileStream f(seekableFile, platform::fmCreate);
    f.WriteBuffer(seekable.data(), int64_t(seekable.size()));
  }
  const int64_t second = int64_t(seekable.size() - png.size());

  for (const TRoute route : {TRoute::Own, TRoute::ByFormat, TRoute::ByContent}) {
    for (const TFrom from : {TFrom::Memory, TFrom::File, TFrom::Pipe, TFrom::Fifo}) {
      SCOPED_TRACE(testing::Message() << KindName(kind) << ", " << RouteName(route) << " from " << FromName(from));
      const std::vector<uint8_t>& bytes = Seeks(from) ? seekable : piped;
      const size_t files = Seeks(from) ? seekableFiles : 2;
      std::unique_ptr<platform::TStream> owned;
      std::unique_ptr<TFifo> fifo;
      TPipeStream* pipe = nullptr;
      switch (from) {
        case TFrom::Memory: {
          auto m = std::make_unique<platform::TMemoryStream>();
          m->WriteBuffer(bytes.data(), int64_t(bytes.size()));
          m->SetPosition(0);
          owned = std::move(m);
          break;
        }
        case TFrom::File: owned = std::make_unique<platform::TFileStream>(seekableFile, platform::fmOpenRead); break;
        case TFrom::Pipe: {
          auto p = std::make_unique<TPipeStream>(bytes);
          pipe = p.get();
          owned = std::move(p);
          break;
        }
        case TFrom::Fifo: fifo = std::make_unique<TFifo>(dir, bytes); break;
      }
      platform::TStream* s = fifo ? fifo->Stream() : owned.get();
      ASSERT_NE(s, nullptr);
      for (size_t k = 0; k < files; ++k) {
        auto* v = new TVoradIrVect(Form);
        const TDocument got = Snapshot(*v, Load(*v, kind.Type, route, *s));
        EXPECT_TRUE(got == reference) << "file " << k << ": " << got << ", the control's reader from memory: " << reference;
        // Where the load left the stream: the end of its file.
        const int64_t end = k == 0 ? int64_t(file.size()) : Seeks(from) ? second : int64_t(2 * file.size());
        if (Seeks(from)) {
          EXPECT_EQ(s->Position(), end) << "file " << k;
        }
        if (pipe) {
          EXPECT_EQ(pipe->Delivered(), end) << "file " << k;
        }
        delete v;
      }
      TVoradIrIO next(nullptr);
      next.LoadFromStream(*s);
      EXPECT_TRUE(IsSmallPNG(next)) << "the PNG after the files";
    }
  }
}

// Written to a stream that cannot seek, each file is the one a file stream gets.
TEST_P(ViewFormatStreamProperties, WrittenToAStreamThatCannotSeekAFileIsTheSame) {
  const TKind kind = GetParam();
  TVoradIrVect* document = MakeDocument();
  platform::TMemoryStream memory;
  ASSERT_TRUE(Write(*document, kind, memory));
  testing_support::TempDir dir;
  const std::string name = dir.File("written");
  {
    platform::TFileStream f(name, platform::fmCreate);
    ASSERT_TRUE(Write(*document, kind, f));
  }
  std::vector<uint8_t> written;
  {
    platform::TFileStream f(name, platform::fmOpenRead);
    written.resize(size_t(f.Size()));
    f.ReadBuffer(written.data(), int64_t(written.size()));
  }
  EXPECT_TRUE(written == Bytes(memory)) << "to a file stream: other bytes than to memory";
  // A FIFO, read whole by a thread of its own.
  const std::string fifo = dir.File("written.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<uint8_t> piped;
  std::thread reader([&] {
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    if (fd < 0) return;
    uint8_t buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) piped.insert(piped.end(), buffer, buffer + n);
    ::close(fd);
  });
  bool ok = false;
  {
    platform::TFileStream f(fifo, platform::fmOpenWrite);
    ok = Write(*document, kind, f);
  }
  reader.join();
  ::unlink(fifo.c_str());
  EXPECT_TRUE(ok);
  EXPECT_TRUE(piped == Bytes(memory)) << "to a FIFO: " << piped.size() << " bytes, to memory " << memory.Size();
}

INSTANTIATE_TEST_SUITE_P(
    EveryDisplayFormat, ViewFormatStreamProperties,
    ::testing::Values(TKind{ioIEV, 0}, TKind{ioLYR, -1}, TKind{ioLYR, -2}, TKind{ioLYR, ioPNG}, TKind{ioLYR, ioBMP},
                      TKind{ioLYR, ioJPEG}, TKind{ioLYR, ioTGA}, TKind{ioLYR, ioGIF}, TKind{ioALL, -1}, TKind{ioALL, ioPNG}),
    [](const ::testing::TestParamInfo<TKind>& Info) {
      const TKind& k = Info.param;
      const std::string name = k.Type == ioIEV ? "objects" : k.Type == ioLYR ? "layers" : "combined";
      if (k.Type == ioIEV) return name;
      if (k.ImageFormat < 0) return name + (k.ImageFormat == -1 ? "_deflated_raw" : "_raw");
      const char* ext = k.ImageFormat == ioPNG ? "png" : k.ImageFormat == ioBMP ? "bmp" : k.ImageFormat == ioJPEG ? "jpeg"
                        : k.ImageFormat == ioTGA ? "tga" : k.ImageFormat == ioGIF ? "gif" : "other";
      return name + "_" + ext;
    });
