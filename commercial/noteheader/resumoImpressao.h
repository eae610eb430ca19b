#pragma once
// The printing of the note from the header window: the note itself (or its
// DANFE), its bank slips and their reprint, the e-mail of the note, the
// additional note, the expedition document and the window's reports. Each
// command checks what the note and the TOP allow and the user's right to
// print; the window holds one and its entries call it.
class QObject;
class TfrmResumo;

class TResumoImpressao {
 public:
  explicit TResumoImpressao(TfrmResumo& janela) : j_(janela) {}

  // "Imprimir nota...": a confirmed note; one numbered at printing is
  // numbered and printed by the engine, a reprint needs the right.
  void ImprimeNota();
  // "Imprimir boleto/duplicata...": the slips of a confirmed note whose TOP
  // and negotiation type let them print.
  void ImprimeDuplicata();
  // "Reimprimir Boleto (notas agrupadas)...": the slips of the titles that
  // carry a bank number, grouped by their number.
  void ReimprimeBoleta();
  // "Enviar EMAIL": the note's model sent by e-mail.
  void EnviaEmail();
  // The report button: the documents of CODSDOCOS for the stored note.
  void ImprimeRelatorios();
  // "Imprimir expedição...": the checker's password where asked; printed at
  // once, or after the confirmation the expedition button starts.
  void ImprimeExpedicaoMenu();
  // The TOP's additional note model; `sender` is the confirm button when the
  // confirmation prints it (then only a model printed automatically).
  void ImprimeAdicional(QObject* sender);
  // The company's expedition model for the whole note.
  void ImprimeExpedicao();
  // Whether the user prints notes from this header (TSIUSU.IMPNFCENTRAL);
  // read at creation, "Imprimir nota..." disabled for a fiscal note when not.
  void LeImpressaoCentral();
  bool ImprimeNaCentral() const { return imprimeNaCentral_; }

 private:
  // The right of the print commands: the special right, or a stock
  // manager's authorisation.
  bool PodeImprimirNota();

  TfrmResumo& j_;
  bool imprimeNaCentral_ = true;
};
