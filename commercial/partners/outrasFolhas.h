#pragma once
// Registers the partner card's debts, consignments, rural areas, CN48
// boxes, contracts and credit-bureau sheets, and the loyalty-card service
// (program start).
void RegistraOutrasFolhas();
