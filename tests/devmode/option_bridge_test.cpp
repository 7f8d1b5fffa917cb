// The option bridge: requests sent to the plug-in's callback, values read
// back, and the mirror into the private record and the public DEVMODE.
#include <gtest/gtest.h>

#include <string>

#include "core/property/pidx.h"
#include "platform/kernel/machine.h"
#include "tests/devmode/devmode_test_support.h"

namespace {

// Records every request and answers with a chosen result and option.
struct Recorder {
  struct Call {
    GPDIndexRequest request;
    std::string feature;
  };
  std::vector<Call> calls;
  int result = 0;
  ULONG_PTR answer = 0;

  // context is the Recorder registered in SetUp. The request is copied before it is answered, so
  // the stored option is the caller's one.
  static int Callback(void* context, GPDIndexRequest* request) {
    auto* self = static_cast<Recorder*>(context);
    Call call{*request, {}};
    if (request->feature != nullptr)
      call.feature = request->selector == 2 ? std::string(1, request->feature[0]) : request->feature;
    self->calls.push_back(call);
    // Only reads (bSet 0) get the chosen answer; writes keep the option the caller selected.
    if (request->bSet == 0) request->option = self->answer;
    // A nonzero result makes the bridge fail with -7, as the fallthrough test shows with 5.
    return self->result;
  }
};

class OptionBridge : public ::testing::Test {
 protected:
  // The callback is registered after both DEVMODEs are bound, so each request can mirror into rec_
  // and pub_.
  void SetUp() override {
    dm_ = MakeDevMode(Lang::KOVZ);
    rec_ = DefaultRecord(*dm_);
    dm_->InitDataPrivateDM(rec_.data());
    pub_.dmOrientation = 1;
    dm_->InitDataPublicDM(&pub_);
    dm_->InitDataGetGPDIndex(&recorder_, &Recorder::Callback);
  }

  kov::TestMachineRoot root_;
  std::unique_ptr<CDevModeBase> dm_;
  std::vector<std::uint8_t> rec_;
  DEVMODEW pub_{};
  Recorder recorder_;
};

TEST_F(OptionBridge, ReadsGiveTheOptionLessOneAndMirrorIntoTheRecord) {
  const struct {
    int id;
    const char* feature;
    std::size_t offset;
    ULONG_PTR answer;
    BYTE expected;
  } rows[] = {
      {PIDX_bColorMode, "ColorMode", 4251, 1, 0},
      {PIDX_bHalftoneType, "Halftone", 4252, 4, 3},
      {PIDX_bSpotDiameter, "SpotOption", 4256, 10, 9},
      {PIDX_bSpotDiameter, "SpotOption", 4256, 0, 255},  // 8-bit arithmetic
  };
  for (std::size_t row = 0; row < std::size(rows); ++row) {
    recorder_.calls.clear();
    recorder_.answer = rows[row].answer;
    BYTE value = 77;
    ASSERT_EQ(dm_->GetSetOptionValue(rows[row].id, &value, 0, true), 0) << "row " << row;
    EXPECT_EQ(value, rows[row].expected) << "row " << row;
    EXPECT_EQ(rec_[rows[row].offset], rows[row].expected) << "row " << row;
    ASSERT_EQ(recorder_.calls.size(), 1u);
    const GPDIndexRequest& r = recorder_.calls[0].request;
    EXPECT_EQ(r.cbSize, sizeof(GPDIndexRequest));
    EXPECT_EQ(r.bSet, 0);
    EXPECT_EQ(r.selector, 0);
    // Reads ask with selector 0, a feature keyword and type filter 5; orientation writes below use
    // 0xFF instead.
    EXPECT_EQ(r.typeFilter, 5);
    EXPECT_EQ(r.format, 0);
    EXPECT_EQ(recorder_.calls[0].feature, rows[row].feature) << "row " << row;
  }
}

TEST_F(OptionBridge, WritesSelectTheCappedIndexAndStoreTheValue) {
  const struct {
    int id;
    BYTE value;
    ULONG_PTR selected;
    std::size_t offset;
  } rows[] = {
      {PIDX_bHalftoneType, 7, 3, 4252},  // capped at 3, 7 stored
      {PIDX_bHalftoneType, 2, 2, 4252},
      {PIDX_bColorMode, 200, 2, 4251},
      {PIDX_bSpotDiameter, 9, 9, 4256},
      {PIDX_bSpotDiameter, 10, 9, 4256},
  };
  for (std::size_t row = 0; row < std::size(rows); ++row) {
    recorder_.calls.clear();
    BYTE value = rows[row].value;
    ASSERT_EQ(dm_->GetSetOptionValue(rows[row].id, &value, 0, false), 0) << "row " << row;
    ASSERT_EQ(recorder_.calls.size(), 1u);
    EXPECT_EQ(recorder_.calls[0].request.bSet, 1);
    EXPECT_EQ(recorder_.calls[0].request.option, rows[row].selected) << "row " << row;
    EXPECT_EQ(rec_[rows[row].offset], rows[row].value) << "row " << row;
  }
}

TEST_F(OptionBridge, OrientationWritesByItemIdOrByKeyword) {
  const struct {
    SHORT orientation;
    int index;
    BYTE selector;
    const char* feature;
    ULONG_PTR option;
  } rows[] = {
      {2, 0, 2, "\x01", 1},
      {2, 1, 0, "Orientation", 1},
      {1, 5, 0, "Orientation", 0},
      {0, 0, 2, "\x01", 0},  // never below 0
      {-3, 1, 0, "Orientation", 0},
  };
  for (std::size_t row = 0; row < std::size(rows); ++row) {
    recorder_.calls.clear();
    SHORT value = rows[row].orientation;
    ASSERT_EQ(dm_->GetSetOptionValue(PIDX_iOrientation, &value, rows[row].index, false), 0) << "row " << row;
    ASSERT_EQ(recorder_.calls.size(), 1u);
    const GPDIndexRequest& r = recorder_.calls[0].request;
    EXPECT_EQ(r.bSet, 1);
    EXPECT_EQ(r.selector, rows[row].selector) << "row " << row;
    EXPECT_EQ(r.typeFilter, 0xFF);
    EXPECT_EQ(recorder_.calls[0].feature, rows[row].feature) << "row " << row;
    EXPECT_EQ(r.option, rows[row].option) << "row " << row;
    EXPECT_EQ(pub_.dmOrientation, rows[row].orientation) << "row " << row;
  }
  // Orientation is never read through the bridge.
  SHORT o = 0;
  // Orientation reads answer -7 even though the callback would answer.
  EXPECT_EQ(dm_->GetSetOptionValue(PIDX_iOrientation, &o, 0, true), -7);
}

TEST_F(OptionBridge, FailingOrMissingCallbackFallsThroughToTheRecord) {
  recorder_.result = 5;
  BYTE value = 2;
  EXPECT_EQ(dm_->GetSetOptionValue(PIDX_bHalftoneType, &value, 0, false), -7);
  // The byte is still at its default of 0, which shows the failing bridge wrote nothing.
  EXPECT_EQ(rec_[4252], 0);  // the bridge wrote nothing; the private layer will
  EXPECT_EQ(dm_->GetSetValue(PIDX_bHalftoneType, &value, 0, false), 0);
  EXPECT_EQ(rec_[4252], 2);
  SHORT o = 2;
  EXPECT_EQ(dm_->GetSetOptionValue(PIDX_iOrientation, &o, 0, false), -7);
  // A failed orientation write leaves the public value at 1.
  EXPECT_EQ(pub_.dmOrientation, 1);
  // bSpeed has no feature in the bridge, so the answer is -7 whatever the callback would say.
  EXPECT_EQ(dm_->GetSetOptionValue(PIDX_bSpeed, &value, 0, false), -7);

  auto unregistered = MakeDevMode(Lang::KOVA);
  // No callback was ever registered on this object, so value and buffer access both answer -7.
  EXPECT_EQ(unregistered->GetSetOptionValue(PIDX_bColorMode, &value, 0, true), -7);
  EXPECT_EQ(unregistered->GetSetOptionBuffer(PIDX_cDocStartCommand, &value, 1, 0, true), -7);
}

}  // namespace
