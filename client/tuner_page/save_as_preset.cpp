#include "client/tuner_page/save_as_preset.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <span>

#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/core/display_helpers.h"
#include "client/core/new_element_id.h"
#include "client/core/server_link.h"
#include "client/core/user_prompts.h"
#include "client/tuner_page/dorvex_view.h"
#include "client/tuner_page/ferolo_view.h"
#include "client/tuner_page/saved_values.h"
#include "client/widgets/flow_guards.h"
#include "client/core/page_properties.h"
#include "client/tuner_page/tuner_view.h"
#include "client/widgets/value_text_combo.h"
#include "model/preset.h"
#include "model/text_helpers.h"
#include "model/tuner.h"
#include "platform/text_util.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

namespace pc = property_code;

constexpr int kFirstTunerPreset = 1;
constexpr int kLastTunerPreset = 63;  // 64 is where bookings stage their preset

// A value a save writes: its property code and its preset index (FM and
// satellite reception: of the preset, audio: of a channel), in sending
// order.
struct SavedField {
  int code;
  int index;
};
constexpr SavedField kFeroloFields[] = {
    {pc::kFrequency, TFeroloPreset::kRfFrequency},
    {pc::kInput, TFeroloPreset::kRfInput},
    {pc::kIfMpx, TFeroloPreset::kFilterIfMpx},
    {pc::kStereoTreshhold, TFeroloPreset::kFilterStereo},
};
constexpr SavedField kDorvexReception[] = {
    {pc::kFrequency, TDorvexPreset::kRfFreq},           {pc::kLoFrequency, TDorvexPreset::kRfLoFreq},
    {pc::kLnb, TDorvexPreset::kRfLnb},                  {pc::kPolarisation, TDorvexPreset::kRfPolarisation},
    {pc::kDemodMode, TDorvexPreset::kDemodMode},        {pc::kDemodRate, TDorvexPreset::kDemodRate},
    {pc::kDemodPunctureRate, TDorvexPreset::kDemodPunctureRate},
};
// All of them, or none where a tuner without reception control takes part.
std::span<const SavedField> ReceptionValues(bool with_reception) {
  if (!with_reception) return {};
  return kDorvexReception;
}
constexpr SavedField kAudioFields[] = {
    {pc::kAudioMode, TDorvexAudio::kMode},
    {pc::kAudioLevel, TDorvexAudio::kLevel},
    {pc::kAudioOut, TDorvexAudio::kOut},
    {pc::kAudioPidmodePid, TDorvexAudio::kPidmodePid},
};

int FieldIndex(std::span<const SavedField> fields, int code) {
  for (const SavedField& field : fields) {
    if (field.code == code) return field.index;
  }
  return -1;
}

// The fields of a new preset that a value of `channel` goes into.
std::span<const SavedField> FieldsFor(const TBasePreset& preset, int channel) {
  if (channel > 0) return kAudioFields;
  if (dynamic_cast<const TFeroloPreset*>(&preset)) return kFeroloFields;
  return kDorvexReception;
}

void SetPresetValue(TBasePreset& preset, const KnownValue& value) {
  const int index = FieldIndex(FieldsFor(preset, value.channel), value.code);
  const int32_t number = TextToInt(value.text, 0);
  if (value.channel > 0) {
    dynamic_cast<TDorvexPreset&>(preset).Audio(value.channel).SetValue(index, number);
  } else {
    preset.SetValue(index, number);
  }
}

const QString kSaveFailed = QStringLiteral("Ein neuer Preset konnte nicht erstellt werden!");

// Whose settings a save would have taken: the tuner's, or one of its
// stored tuner presets.
QString SettingsOwner(const TBaseTuner& tuner, int preset) {
  const QString name = QLatin1Char('"') + QString::fromStdString(tuner.GetText(TElement::kName)) + QLatin1Char('"');
  if (preset == 0) return QStringLiteral("Tuner ") + name;
  return QStringLiteral("Tunerpreset %1 des Tuners %2").arg(preset).arg(name);
}

}  // namespace

// ---- the dialog ----

TfrmSaveAsPreset::TfrmSaveAsPreset(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("frmSaveAsPreset");
  setWindowTitle(QStringLiteral("Speichern unter"));
  setWindowModality(Qt::WindowModal);

  to_list_ = new QRadioButton(QStringLiteral("in Preset-Liste"), this);
  to_list_->setObjectName("rbPresetList");
  name_ = new QLineEdit(this);
  name_->setObjectName("edPresetName");
  to_tuner_ = new QRadioButton(QStringLiteral("in Tuner Preset"), this);
  to_tuner_->setObjectName("rbTunerPreset");
  tuners_ = new ValueTextCombo(this);
  tuners_->setObjectName("cbTunerList");
  tuners_->setMinimumWidth(220);
  preset_label_ = new QLabel(QStringLiteral("Preset"), this);
  preset_label_->setObjectName("lblPreset");
  preset_ = new QSpinBox(this);
  preset_->setObjectName("udPreset");
  preset_->setRange(kFirstTunerPreset, kLastTunerPreset);
  preset_->setValue(kFirstTunerPreset);
  for (QRadioButton* choice : {to_list_, to_tuner_}) {
    connect(choice, &QRadioButton::clicked, this, &TfrmSaveAsPreset::UpdateEnabling);
  }

  auto* buttons = new QDialogButtonBox(this);
  ok_ = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
  ok_->setObjectName("btIOK");
  ok_->setDefault(true);
  QPushButton* cancel = buttons->addButton(QStringLiteral("&Abbrechen"), QDialogButtonBox::RejectRole);
  cancel->setObjectName("btCancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* grid = new QGridLayout;
  grid->addWidget(to_list_, 0, 0, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Name"), this), 1, 0);
  grid->addWidget(name_, 1, 1, 1, 3);
  grid->addWidget(to_tuner_, 2, 0, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Tuner"), this), 3, 0);
  grid->addWidget(tuners_, 3, 1);
  grid->addWidget(preset_label_, 3, 2);
  grid->addWidget(preset_, 3, 3);
  grid->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmSaveAsPreset::Prepare(const std::vector<std::string>& tuner_entries, const std::string& chosen_id,
                               bool preset_numbers) {
  tuners_->SetEntries(tuner_entries);
  tuners_->SelectValue(chosen_id);
  if (tuners_->currentIndex() < 0 && tuners_->count() > 0) tuners_->setCurrentIndex(0);
  preset_label_->setVisible(preset_numbers);
  preset_->setVisible(preset_numbers);
  // Without a tuner to save into only the preset list is left.
  const bool any_tuner = !tuner_entries.empty();
  to_tuner_->setEnabled(any_tuner);
  (any_tuner ? to_tuner_ : to_list_)->setChecked(true);
  name_->clear();
  UpdateEnabling();
}

void TfrmSaveAsPreset::UpdateEnabling() {
  name_->setEnabled(to_list_->isChecked());
  tuners_->setEnabled(to_tuner_->isChecked());
  preset_->setEnabled(to_tuner_->isChecked());
}

bool TfrmSaveAsPreset::ToTunerPreset() const { return to_tuner_->isChecked(); }
std::string TfrmSaveAsPreset::PresetName() const { return name_->text().toStdString(); }
std::string TfrmSaveAsPreset::TargetTunerId() const { return tuners_->Value(); }
int TfrmSaveAsPreset::PresetNumber() const { return preset_->value(); }

// ---- the operation ----

SaveTunerAsPreset::SaveTunerAsPreset(ClientContext& context, TunerView& tuners, QWidget* window)
    : QObject(window), context_(context), tuners_(tuners) {
  dialog_ = new TfrmSaveAsPreset(window);
  for (QPushButton* button : {tuners_.Ferolo().SaveAsButton(), tuners_.Dorvex().SaveAsButton()}) {
    connect(button, &QPushButton::clicked, this, [this] { Run(); });
  }
}

QCoro::Task<> SaveTunerAsPreset::Run() {
  if (running_) co_return;  // the first click's save awaits its replies
  std::string source_id;
  if (const TunerPtr first = context_.FirstSelectedTuner()) {
    source_id = first->Id();
    dialog_->Prepare(TargetEntries(*first), source_id, IsFerolo(*first));
  } else {
    co_return;
  }
  const FlowFlag running(this, running_);
  {
    auto hold = context_.link.HoldPushes();
    if (dialog_->exec() != QDialog::Accepted) co_return;
  }
  // Only the id was kept across the dialog.
  const TunerPtr first = context_.FirstSelectedTuner();
  if (!context_.state.Tuner(source_id) || !first || first->Id() != source_id) {
    context_.show_message("Tuner " + source_id + " ist nicht mehr ausgewählt: nichts gespeichert");
    co_return;
  }
  // The busy cursor shows while the requests await their replies (not
  // over a box).
  const DisabledWhile ferolo_off(tuners_.Ferolo().SaveAsButton());
  const DisabledWhile dorvex_off(tuners_.Dorvex().SaveAsButton());
  if (dialog_->ToTunerPreset()) {
    co_await SaveIntoTuner(source_id, dialog_->TargetTunerId(), dialog_->PresetNumber());
  } else {
    co_await SaveIntoList(source_id, dialog_->PresetName());
  }
}

// Every tuner of the source's family, by name; of FM tuners only those
// with stored tuner presets.
std::vector<std::string> SaveTunerAsPreset::TargetEntries(const TBaseTuner& source) const {
  std::vector<TunerPtr> targets;
  for (const TunerPtr& tuner : context_.state.AllTuners()) {
    if (tuner->GetTunerType() != source.GetTunerType()) continue;
    if (IsFerolo(*tuner) && !HasTunerPresets(*tuner)) continue;
    targets.push_back(tuner);
  }
  std::stable_sort(targets.begin(), targets.end(), [](const TunerPtr& a, const TunerPtr& b) {
    return AsciiLower(a->GetText(TElement::kName)) < AsciiLower(b->GetText(TElement::kName));
  });
  std::vector<std::string> entries;
  for (const TunerPtr& tuner : targets) entries.push_back(MakeEntry(tuner->Id(), tuner->GetText(TElement::kName)));
  return entries;
}

int SaveTunerAsPreset::ShownPreset(const TBaseTuner& tuner) const { return tuners_.PresetIdFor(tuner); }

// The Live values mirror the preset read last; they hold nothing of
// another one.
std::optional<std::string> SaveTunerAsPreset::KnownLive(const TBaseTuner& tuner, int preset, int code,
                                                        int channel) const {
  return context_.state.KnownLiveValue(tuner, preset, code, channel);
}

SavedValues SaveTunerAsPreset::ValuesOf(const TBaseTuner& source, bool reception, const TBasePreset* shown) const {
  const int preset = ShownPreset(source);
  SavedValues values;
  if (IsFerolo(source)) {
    for (const SavedField& field : kFeroloFields) {
      // The operator's edit waiting to be sent is what the control shows.
      const bool edited = shown && tuners_.PendingCode() == field.code;
      values.Add(field.code, 0, edited ? PresetText(*shown, field.code) : KnownLive(source, preset, field.code, 0));
    }
    return values;
  }
  for (const SavedField& field : ReceptionValues(reception)) {
    values.Add(field.code, 0, KnownLive(source, preset, field.code, 0));
  }
  for (int channel = 1; channel <= TDorvexTuner::kChannelCount; ++channel) {
    for (const SavedField& field : kAudioFields) {
      values.Add(field.code, channel, KnownLive(source, preset, field.code, channel));
    }
  }
  return values;
}

void SaveTunerAsPreset::TellUnknown(const TBaseTuner& source, const SavedValues& values) const {
  const int preset = ShownPreset(source);
  QStringList lines;
  for (const std::string& line : values.UnknownLines()) lines << QString::fromStdString(line);
  const QString choose = preset == 0 ? QStringLiteral("den Tuner allein")
                                     : QStringLiteral("den Tuner allein und dann Tunerpreset %1").arg(preset);
  context_.prompts.Warn(QStringLiteral("Nichts gespeichert: Diese Einstellungen von %1 sind nicht bekannt "
                                       "(der Tuner hat sie nicht gemeldet):\n%2\n"
                                       "Wählen Sie %3 aus, damit sie gelesen werden, und speichern Sie dann.")
                            .arg(SettingsOwner(source, preset), lines.join(QLatin1Char('\n')), choose));
}

// The values are taken from the source when the save begins; they go to
// the target one after another.
QCoro::Task<> SaveTunerAsPreset::SaveIntoTuner(std::string source_id, std::string target_id, int preset_number) {
  QPointer<SaveTunerAsPreset> self(this);
  std::vector<KnownValue> values;
  int preset = 0;
  {
    const TunerPtr source = context_.state.Tuner(source_id);
    const TunerPtr target = context_.state.Tuner(target_id);
    if (!source || !target || target->GetTunerType() != source->GetTunerType()) co_return;  // nothing to save into
    if (IsFerolo(*target) && !HasTunerPresets(*target)) co_return;  // would go to its current settings
    // Between satellite tuners the reception goes only where both have it;
    // the audio channels go in any case.
    const bool reception = HasReceptionControl(*source) && HasReceptionControl(*target);
    const SavedValues saved = ValuesOf(*source, reception);
    std::optional<std::vector<KnownValue>> known = saved.AllKnown();
    if (!known) {
      TellUnknown(*source, saved);
      co_return;
    }
    // A satellite tuner has no stored presets: the values go to its
    // current settings.
    preset = IsFerolo(*target) ? preset_number : 0;
    values = std::move(*known);
  }
  const BusyCursor busy;
  bool refused = false;
  for (const KnownValue& value : values) {
    const bool taken = co_await Send(target_id, value, preset);
    if (!self) co_return;
    refused = refused || !taken;
  }
  const TunerPtr saved = context_.state.Tuner(target_id);
  if (!refused && saved) {
    context_.show_message("Einstellungen in Tuner \"" + saved->GetText(TElement::kName) + "\" gespeichert");
  }
}

QCoro::Task<bool> SaveTunerAsPreset::Send(std::string target_id, KnownValue value, int preset_number) {
  QPointer<SaveTunerAsPreset> self(this);
  const PageProperty* property = FindPageProperty(value.code);
  bool ferolo = false;
  if (const TunerPtr target = context_.state.Tuner(target_id)) {
    ferolo = IsFerolo(*target);
  } else {
    co_return false;  // gone meanwhile
  }
  const std::string preset_text = std::to_string(preset_number);
  const std::string channel_text = std::to_string(value.channel);
  RequestPairs pairs{vocab::kKeyTunerId, target_id, vocab::kKeyPresetId, preset_text};
  if (property->audio) pairs.insert(pairs.end(), {vocab::kKeyChannel, channel_text});
  pairs.insert(pairs.end(), {vocab::kKeyProperty, property->name, vocab::kKeyValue, value.text});
  const auto command = ferolo ? vocab::kCmdSetFerolo : vocab::kCmdSetDorvex;
  const std::optional<Reply> reply = co_await context_.link.ExchangePairs(command, pairs);
  if (!self) co_return false;
  const TunerPtr again = context_.state.Tuner(target_id);
  if (!again) co_return false;
  if (reply && reply->Succeeded()) {
    // The client's copy follows when it mirrors that preset of the target.
    context_.state.SentLiveValue(target_id, preset_number, value.code, value.channel, value.text);
    co_return true;
  }
  context_.show_message("Tuner \"" + again->GetText(TElement::kName) + "\": " +
                        ControlName(*property, value.channel) + " nicht gespeichert (" + TunerRefusalText(reply) + ")");
  co_return false;
}

// The new preset of the source's family, or none (the operator was told
// why).
PresetPtr SaveTunerAsPreset::PresetOf(const TBaseTuner& source) const {
  const PresetPtr preset = CreatePreset(source.GetTunerType());
  if (!preset) return nullptr;
  SavedValues saved;
  if (IsFerolo(source)) {
    // The values as the controls show them when they show this tuner, with
    // an edit not sent yet; with several tuners selected they may show
    // another one's, and the tuner's own Live values go in. The test tone
    // is not stored.
    PresetPtr shown;
    if (context_.SingleSelectedTuner().get() == &source && !tuners_.LoadRunning()) {
      shown = CreatePreset(source.GetTunerType());
      tuners_.Ferolo().FillWorkPreset(*shown);
    }
    saved = ValuesOf(source, true, shown.get());
  } else {
    // A tuner without reception control leaves the new preset's reception
    // at its defaults: only its audio channels are its own.
    saved = ValuesOf(source, HasReceptionControl(source));
  }
  const std::optional<std::vector<KnownValue>> known = saved.AllKnown();
  if (!known) {
    TellUnknown(source, saved);
    return nullptr;
  }
  for (const KnownValue& value : *known) SetPresetValue(*preset, value);
  return preset;
}

QCoro::Task<> SaveTunerAsPreset::SaveIntoList(std::string source_id, std::string name) {
  QPointer<SaveTunerAsPreset> self(this);
  PresetPtr preset;
  if (const TunerPtr source = context_.state.Tuner(source_id)) preset = PresetOf(*source);
  if (!preset) co_return;
  preset->SetText(TElement::kId, NewElementId());
  preset->SetText(TElement::kName, name);
  preset->SetText(TElement::kComment, "");

  const std::string id = preset->Id();
  const ItemList items = preset->GetPropertyList();
  std::optional<Reply> reply;
  {
    const BusyCursor busy;
    reply = co_await context_.link.ExchangePairs(
        vocab::kCmdAdd, Pairs(vocab::kKeyObject, vocab::kObjectPreset, vocab::kKeyObjectId, id), &items);
  }
  if (!self) co_return;
  if (!reply || !reply->Succeeded()) {
    context_.show_message("Preset nicht gespeichert (" + RefusalText(reply) + ")");
    context_.prompts.Warn(kSaveFailed);
    co_return;
  }
  // A server that made the id unique renamed the preset.
  const std::string stored_id = reply->items.Value(vocab::kKeyObjectId);
  if (!stored_id.empty()) preset->SetText(TElement::kId, stored_id);
  const std::string stamp = reply->items.Value(vocab::kKeyLastChanged);
  if (!stamp.empty()) preset->SetText(TElement::kLastChanged, stamp);
  context_.state.Put(ElementKind::kPreset, preset);
  context_.show_saved(*preset);
}

}  // namespace korvane
