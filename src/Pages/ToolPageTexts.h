#pragma once
// The title and help text every tool page shows, from the page table by the
// page's dialog template (a page without texts there shows none).
class ZtPage;

void LoadToolPageTexts(ZtPage& page);
